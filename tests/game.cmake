tumblix_test(settingstest SOURCES settingstest.cpp LIBRARIES pcfixture)
