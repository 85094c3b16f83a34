# The RTT data window against the simulated J-Link target (CSimScopeFirmware behind the
# simulated probe).
target_link_libraries(capture_tst_rttroad PRIVATE orvane_engine_host orvane_sim_scope probe_sim)
set_tests_properties(capture_tst_rttroad PROPERTIES TIMEOUT 180)
# Reads above ordinary threads where the system grants a thread the real-time class or a lower
# nice value.
orvane_test_apart(capture_tst_rttroad ROOT readsRunAboveOrdinaryThreads)
