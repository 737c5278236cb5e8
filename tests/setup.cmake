# The settings tool, run for real in folders of its own.
tumblix_test(setuptooltest SOURCES setuptooltest.cpp json.cpp LIBRARIES headlessrun)
target_compile_definitions(setuptooltest PRIVATE TUMBLIX_SETUP="$<TARGET_FILE:tumblix-setup>")
add_dependencies(setuptooltest tumblix-setup)
