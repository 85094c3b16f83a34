# Against the simulated J-Link target (the scope firmware behind the simulated probe), driven
# by the engine host as the shell drives it.
target_link_libraries(mcp_service_tst_mcptools_rtt PRIVATE orvane_engine_host orvane_sim_scope probe_sim)
set_tests_properties(mcp_service_tst_mcptools_rtt PROPERTIES TIMEOUT 180)
