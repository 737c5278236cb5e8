tumblix_test(programtest SOURCES programtest.cpp LIBRARIES headlessrun)
