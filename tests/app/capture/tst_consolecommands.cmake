# The console on the engine's road to a simulated MCU behind the J-Link adaptor.
target_link_libraries(capture_tst_consolecommands PRIVATE orvane_engine_host orvane_simtarget_core probe_sim)
set_tests_properties(capture_tst_consolecommands PROPERTIES TIMEOUT 120)
