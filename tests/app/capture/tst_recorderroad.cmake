# The recorder window on the program's road to the test firmware in QEMU: the J-Link link
# through the GDB remote back end, the firmware's recorder block and its RTT buffers. Skips
# when the emulator or the firmware image is missing.
target_link_libraries(capture_tst_recorderroad PRIVATE orvane_fw_engine_fixture probenet)
set_tests_properties(capture_tst_recorderroad PROPERTIES TIMEOUT 180 RESOURCE_LOCK qemu_target)
