tumblix_test(piecestest SOURCES piecestest.cpp LIBRARIES pcfixture)
tumblix_test(rowstest SOURCES rowstest.cpp LIBRARIES pcfixture)
