# The installation, made for real into a temporary prefix from this build.
if(TUMBLIX_WINDOW)
  add_executable(installtest installtest.cpp)
  target_link_libraries(installtest PRIVATE spawn GTest::gtest_main)
  target_compile_definitions(installtest PRIVATE CMAKE_PROGRAM="${CMAKE_COMMAND}" TUMBLIX_BUILD="${CMAKE_BINARY_DIR}"
                                                 TUMBLIX_VERSION="${PROJECT_VERSION}")
  add_dependencies(installtest tumblix tumblix-setup tumblix-headless icons)
  # Installations from one build share its manifest: one at a time.
  gtest_discover_tests(installtest DISCOVERY_TIMEOUT 30 PROPERTIES RESOURCE_LOCK tumblixinstall)
endif()
