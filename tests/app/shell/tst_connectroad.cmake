# The main road against the simulated target program, whose memory the test also reads over an
# agent connection of its own, and the stall watchdog on a fake agent link whose reads hang.
target_link_libraries(shell_tst_connectroad PRIVATE orvane_simtarget_runner orvane_simtarget_core orvane_fake_agent orvane_fw_host)
set_tests_properties(shell_tst_connectroad PROPERTIES TIMEOUT 180)
# The simulated target's model file, for the model-file change.
target_compile_definitions(shell_tst_connectroad PRIVATE SIMDEMO_ELF="${CMAKE_BINARY_DIR}/tools/simtarget/simdemo.elf")
add_dependencies(shell_tst_connectroad orvane_simdemo_elf)
