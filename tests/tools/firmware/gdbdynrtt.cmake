# Dynamic RTT started over MCP in the real main window, through the J-Link link and the GDB
# remote back end to QEMU's GDB stub on the test firmware.
orvane_add_test(firmware_tst_gdbdynrtt SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tst_gdbdynrtt.cpp
                LIBS orvane_fw_test_fixture orvane_test_shellhost orvane_test_mcpclient Qt5::Network TIMEOUT 180)
set_tests_properties(firmware_tst_gdbdynrtt PROPERTIES RESOURCE_LOCK qemu_target)
