# The pause the window and the browser share.
tumblix_test(pausetest SOURCES pausetest.cpp LIBRARIES pause)

# The scaler needs no SDL, so it is tested wherever the tree builds.
tumblix_test(scalertest SOURCES scalertest.cpp LIBRARIES scaler)

# The window program for real under an X server (xvfb-run in CI): keys through XTest, the picture
# read back with Xlib. Its cases share one display and its keyboard focus, so they never run at once.
if(TUMBLIX_WINDOW)
  # The window and the browser give the game the same codes for the same keys.
  tumblix_test(hostkeystest SOURCES hostkeystest.cpp ${CMAKE_SOURCE_DIR}/hosts/web/keys.cpp LIBRARIES windowhost)

  find_package(X11 REQUIRED)
  # The window program driven from outside, for its test, the recorder of the kept games, the
  # benchmarks and the fault runs.
  add_library(windowclient STATIC windowclient.cpp)
  target_link_libraries(windowclient PUBLIC spawn replayfile X11::X11 X11::Xtst)

  add_executable(window_test window_test.cpp autoplay.cpp)
  target_link_libraries(window_test PRIVATE windowclient GTest::gtest_main)
  target_compile_definitions(window_test PRIVATE TUMBLIX_WINDOW_PROGRAM="$<TARGET_FILE:tumblix>"
                                                 TUMBLIX_HEADLESS_PROGRAM="$<TARGET_FILE:tumblix-headless>"
                                                 TUMBLIX_REPLAYS="${CMAKE_CURRENT_SOURCE_DIR}/replays")
  add_dependencies(window_test tumblix tumblix-headless)
  # Not a test: records the games in tests/replays, by hand.
  add_executable(recordgames recordgames.cpp autoplay.cpp)
  target_link_libraries(recordgames PRIVATE windowclient)
  target_compile_definitions(recordgames PRIVATE TUMBLIX_WINDOW_PROGRAM="$<TARGET_FILE:tumblix>")
  add_dependencies(recordgames tumblix)
  # The window program with virtual gamepads the tests control.
  add_executable(padwindow padwindow.cpp)
  target_include_directories(padwindow PRIVATE ${CMAKE_SOURCE_DIR})
  # It makes SDL's virtual pads itself, so it links SDL, which the window then finds loaded.
  target_link_libraries(padwindow PRIVATE windowhost PkgConfig::SDL2)
  target_compile_definitions(window_test PRIVATE TUMBLIX_PAD_WINDOW="$<TARGET_FILE:padwindow>")
  add_dependencies(window_test padwindow)
  gtest_discover_tests(window_test DISCOVERY_TIMEOUT 30 PROPERTIES RESOURCE_LOCK xdisplay)
endif()
