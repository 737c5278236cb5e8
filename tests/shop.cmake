tumblix_test(shoptest SOURCES shoptest.cpp LIBRARIES pcfixture)
