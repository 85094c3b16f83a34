# The command port's datagrams run in a console on the engine's road to a simulated MCU.
target_link_libraries(capture_tst_udpserver PRIVATE orvane_engine_host orvane_simtarget_core probe_sim Qt5::Network)
set_tests_properties(capture_tst_udpserver PROPERTIES TIMEOUT 120)
