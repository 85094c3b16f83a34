# MCP clients against the real main window connected to the simulated target program.
target_link_libraries(shell_tst_mcpsessions PRIVATE orvane_simtarget_runner orvane_simtarget_core orvane_test_mcpclient)
set_tests_properties(shell_tst_mcpsessions PROPERTIES TIMEOUT 180)
