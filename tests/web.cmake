# What the browser's host does without a browser: its keys and its picture.
tumblix_test(webhosttest SOURCES webhosttest.cpp ${CMAKE_SOURCE_DIR}/hosts/web/keys.cpp
             ${CMAKE_SOURCE_DIR}/hosts/web/picture.cpp LIBRARIES pc)
