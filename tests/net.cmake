# Network play: the messages and the host's session in the test's own process; the programs
# hosting, joining and watching over loopback; and, as root, in network namespaces of a lab with
# delay, loss and partitions.
tumblix_test(nettest SOURCES nettest.cpp LIBRARIES net)
tumblix_test(netresttest SOURCES netresttest.cpp LIBRARIES net)

# The programs over the network: on loopback always, in a lab when there is one (root, and
# netlab.sh in the shared folder beside the repository).
set(TUMBLIX_NETLAB "" CACHE FILEPATH "netlab.sh, for the tests in network namespaces")
if(NOT TUMBLIX_NETLAB)
  foreach(candidate ${CMAKE_SOURCE_DIR}/../shared/netlab/netlab.sh ${CMAKE_SOURCE_DIR}/../../shared/netlab/netlab.sh)
    if(EXISTS ${candidate})
      get_filename_component(TUMBLIX_NETLAB ${candidate} ABSOLUTE)
      break()
    endif()
  endforeach()
endif()
add_library(netpeers STATIC netpeers.cpp json.cpp)
target_link_libraries(netpeers PUBLIC spawn replayfile GTest::gtest)
target_compile_definitions(netpeers PRIVATE TUMBLIX_HEADLESS="$<TARGET_FILE:tumblix-headless>"
                                            TUMBLIX_NETLAB="${TUMBLIX_NETLAB}")
add_dependencies(netpeers tumblix-headless)
tumblix_test(netplaytest SOURCES netplaytest.cpp LIBRARIES netpeers net)
target_compile_definitions(netplaytest PRIVATE TUMBLIX_HEADLESS="$<TARGET_FILE:tumblix-headless>")
tumblix_test(netlabtest SOURCES netlabtest.cpp LIBRARIES netpeers)
