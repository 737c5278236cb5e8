tumblix_test(programtest SOURCES programtest.cpp LIBRARIES headlessrun)
tumblix_test(game1ptest SOURCES game1ptest.cpp gameview.cpp autoplay.cpp json.cpp LIBRARIES headlessrun)
tumblix_test(game2ptest SOURCES game2ptest.cpp gameview.cpp autoplay.cpp json.cpp LIBRARIES headlessrun)
