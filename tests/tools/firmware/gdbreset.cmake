# The GDB remote back end's reset against QEMU's GDB stub on the test firmware.
orvane_add_test(firmware_tst_gdbreset SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tst_gdbreset.cpp
                LIBS orvane_fw_test_fixture probenet TIMEOUT 120)
set_tests_properties(firmware_tst_gdbreset PROPERTIES RESOURCE_LOCK qemu_target)
