# The recorder in the real main window against the test firmware in QEMU, on the QEMU demo
# project's probe link; skips without the emulator or the firmware image.
find_package(Python3 COMPONENTS Interpreter)
target_link_libraries(shell_tst_recorderqemu PRIVATE orvane_fw_test_fixture)
target_compile_definitions(shell_tst_recorderqemu PRIVATE
    PYTHON_EXECUTABLE="${Python3_EXECUTABLE}"
    DEMO_FOLDER="${PROJECT_SOURCE_DIR}/resources/demo")
set_tests_properties(shell_tst_recorderqemu PROPERTIES TIMEOUT 300 RESOURCE_LOCK qemu_target)
