# Typed writes on every road into the real main window connected to the simulated target
# program, whose model file gives the variables their C types; checked in the target's memory
# over an agent connection of the test's own.
target_link_libraries(shell_tst_typedwrites PRIVATE orvane_simtarget_runner orvane_fw_host orvane_test_mcpclient)
target_compile_definitions(shell_tst_typedwrites PRIVATE SIMDEMO_ELF="${CMAKE_BINARY_DIR}/tools/simtarget/simdemo.elf")
add_dependencies(shell_tst_typedwrites orvane_simdemo_elf)
set_tests_properties(shell_tst_typedwrites PROPERTIES TIMEOUT 300)
