# The J-Link link through the GDB remote back end, against QEMU's GDB stub on the test
# firmware.
orvane_add_test(firmware_tst_gdbprobe SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tst_gdbprobe.cpp
                LIBS orvane_fw_test_fixture orvane_test_fakes orvane_link probenet TIMEOUT 120)
set_tests_properties(firmware_tst_gdbprobe PROPERTIES RESOURCE_LOCK qemu_target)
