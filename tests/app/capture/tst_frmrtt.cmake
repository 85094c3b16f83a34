# The RTT data window against the simulated J-Link target (CSimScopeFirmware behind the
# simulated probe).
target_link_libraries(capture_tst_frmrtt PRIVATE orvane_engine_host orvane_sim_scope probe_sim)
