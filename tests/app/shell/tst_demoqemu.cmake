# The QEMU demo project that scripts/run.sh --qemu opens, in the real main window against the
# test firmware in QEMU through the probe link on QEMU's GDB stub; skips without the emulator or
# the firmware image.
find_package(Python3 COMPONENTS Interpreter)
target_link_libraries(shell_tst_demoqemu PRIVATE orvane_fw_test_fixture)
target_compile_definitions(shell_tst_demoqemu PRIVATE
    PYTHON_EXECUTABLE="${Python3_EXECUTABLE}"
    DEMO_FOLDER="${PROJECT_SOURCE_DIR}/resources/demo")
set_tests_properties(shell_tst_demoqemu PROPERTIES TIMEOUT 180 LABELS e2e RESOURCE_LOCK qemu_target)
