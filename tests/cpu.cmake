tumblix_test(plannertest SOURCES plannertest.cpp LIBRARIES pcfixture)
tumblix_test(computertest SOURCES computertest.cpp json.cpp LIBRARIES headlessrun)
