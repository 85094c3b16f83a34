# The editors that write a variable's value in the real main window connected to the simulated
# target program, checked in the target's memory over an agent connection of the test's own; on
# an X server of the test's own (Xvfb) when there is one, where tool tips meet real focus changes.
target_link_libraries(shell_tst_valueeditors PRIVATE orvane_simtarget_runner orvane_fw_host orvane_test_mcpclient)
target_compile_definitions(shell_tst_valueeditors PRIVATE SIMDEMO_ELF="${CMAKE_BINARY_DIR}/tools/simtarget/simdemo.elf")
add_dependencies(shell_tst_valueeditors orvane_simdemo_elf)
set_tests_properties(shell_tst_valueeditors PROPERTIES TIMEOUT 300)
