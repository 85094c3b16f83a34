# Values exact to their C types on every road, in the real main window connected to the
# simulated target program, checked against the target's memory over an agent connection.
target_link_libraries(shell_tst_exactvalues PRIVATE orvane_simtarget_runner orvane_simtarget_core orvane_fw_host
                      orvane_fault_proxy orvane_test_mcpclient)
target_compile_definitions(shell_tst_exactvalues PRIVATE SIMDEMO_ELF="${CMAKE_BINARY_DIR}/tools/simtarget/simdemo.elf")
add_dependencies(shell_tst_exactvalues orvane_simdemo_elf)
set_tests_properties(shell_tst_exactvalues PROPERTIES TIMEOUT 180)
