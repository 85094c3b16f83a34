# Dynamic RTT started over MCP in the real main window, through the J-Link link and either
# probe back end to the test firmware in QEMU: the GDB remote back end on QEMU's GDB stub, the
# OpenOCD back end on a Tcl server that reaches the firmware's memory over its packet agent.
orvane_add_test(firmware_tst_probedynrtt SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tst_probedynrtt.cpp
                LIBS orvane_fw_test_fixture orvane_test_shellhost orvane_test_mcpclient orvane_probe_peers
                     probenet Qt5::Network TIMEOUT 180)
set_tests_properties(firmware_tst_probedynrtt PROPERTIES RESOURCE_LOCK qemu_target)
