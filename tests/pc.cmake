tumblix_test(pctest SOURCES pctest.cpp LIBRARIES pc)
tumblix_test(clocktest SOURCES clocktest.cpp LIBRARIES pcfixture)
tumblix_test(drawtest SOURCES drawtest.cpp LIBRARIES pcfixture)
tumblix_test(texttest SOURCES texttest.cpp LIBRARIES pcfixture)
