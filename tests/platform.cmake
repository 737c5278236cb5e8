tumblix_test(platformtest SOURCES platformtest.cpp LIBRARIES pc)
tumblix_test(clocktest SOURCES clocktest.cpp LIBRARIES pcfixture)
tumblix_test(drawtest SOURCES drawtest.cpp LIBRARIES pcfixture)
tumblix_test(texttest SOURCES texttest.cpp LIBRARIES pcfixture)
