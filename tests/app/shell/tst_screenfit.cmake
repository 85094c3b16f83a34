# The program on a laptop's screen: the real main window on an X server of the test's own
# (Xvfb, 1366 x 768) with the demo project on the simulated target program; skips without Xvfb.
find_package(Python3 COMPONENTS Interpreter)
target_link_libraries(shell_tst_screenfit PRIVATE orvane_simtarget_runner)
target_compile_definitions(shell_tst_screenfit PRIVATE
    SIMDEMO_ELF="${CMAKE_BINARY_DIR}/tools/simtarget/simdemo.elf"
    PYTHON_EXECUTABLE="${Python3_EXECUTABLE}"
    DEMO_FOLDER="${PROJECT_SOURCE_DIR}/resources/demo")
add_dependencies(shell_tst_screenfit orvane_simdemo_elf)
set_tests_properties(shell_tst_screenfit PROPERTIES TIMEOUT 300)
