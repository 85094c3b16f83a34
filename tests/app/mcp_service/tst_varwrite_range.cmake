# Writes through MCP into the real main window connected to the simulated target program,
# checked in the target's memory over an agent connection of the test's own.
target_link_libraries(mcp_service_tst_varwrite_range PRIVATE orvane_test_shellhost orvane_simtarget_runner orvane_fw_host)
set_tests_properties(mcp_service_tst_varwrite_range PROPERTIES TIMEOUT 180)
