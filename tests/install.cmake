# The installation, made for real into a temporary prefix from this build.
if(TUMBLIX_WINDOW)
  add_executable(installtest installtest.cpp spawn.cpp)
  target_include_directories(installtest PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(installtest PRIVATE GTest::gtest_main)
  target_compile_definitions(installtest PRIVATE CMAKE_PROGRAM="${CMAKE_COMMAND}" TUMBLIX_BUILD="${CMAKE_BINARY_DIR}"
                                                 TUMBLIX_VERSION="${PROJECT_VERSION}")
  add_dependencies(installtest tumblix tumblix-setup icons)
  gtest_discover_tests(installtest DISCOVERY_TIMEOUT 30)
endif()
