tumblix_test(settingstest SOURCES settingstest.cpp LIBRARIES pcfixture)
tumblix_test(menutest SOURCES menutest.cpp LIBRARIES pcfixture)
tumblix_test(sequencetest SOURCES sequencetest.cpp LIBRARIES pcfixture)
