# MCP clients against the real main window holding a firmware of 20,000 globals (the benchmarks'
# generator, compiled by the test) and connected to the simulated target program.
target_link_libraries(shell_tst_mcpbigfirmware PRIVATE orvane_simtarget_runner orvane_simtarget_core
                      orvane_test_mcpclient symreader_firmwaregen)
set_tests_properties(shell_tst_mcpbigfirmware PROPERTIES TIMEOUT 300)
