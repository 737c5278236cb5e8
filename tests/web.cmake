# What the browser's host does without a browser: its keys and its clock.
tumblix_test(webhosttest SOURCES webhosttest.cpp ${CMAKE_SOURCE_DIR}/hosts/web/keys.cpp
             ${CMAKE_SOURCE_DIR}/hosts/web/pacer.cpp LIBRARIES pc)

# ./web.sh serve PORT refuses a port it cannot serve on, before it builds anything (one it took
# would start the build: the time limit ends that).
foreach(port x 0 65536 123456)
  add_test(NAME WebScript.RefusesPort.${port} COMMAND bash ${CMAKE_SOURCE_DIR}/web.sh serve ${port})
  set_tests_properties(
    WebScript.RefusesPort.${port} PROPERTIES TIMEOUT 10 PASS_REGULAR_EXPRESSION
                                             "the port is a number from 1 to 65535, not '${port}'")
endforeach()
