# MCP clients against the program as a process.
target_link_libraries(shell_tst_processagent PRIVATE orvane_test_mcpclient)
