# A connect after another against the simulated target program, checked in the target's memory
# over an agent connection of the test's own; model files compiled by the host's gcc.
target_link_libraries(shell_tst_reconnectrecords PRIVATE orvane_simtarget_runner orvane_simtarget_core orvane_fw_host
                      orvane_test_mcpclient)
target_compile_definitions(shell_tst_reconnectrecords PRIVATE SIMDEMO_ELF="${CMAKE_BINARY_DIR}/tools/simtarget/simdemo.elf")
add_dependencies(shell_tst_reconnectrecords orvane_simdemo_elf)
set_tests_properties(shell_tst_reconnectrecords PROPERTIES TIMEOUT 180)
