tumblix_test(furnituretest SOURCES furnituretest.cpp LIBRARIES pcfixture)
tumblix_test(highscoretest SOURCES highscoretest.cpp LIBRARIES pcfixture)
