# The demo project that scripts/run.sh opens, made by resources/demo/make_project.py, in the real
# main window against the simulated target program: the room its windows get and the values
# they receive.
find_package(Python3 COMPONENTS Interpreter)
target_link_libraries(shell_tst_demoproject PRIVATE orvane_simtarget_runner)
target_compile_definitions(shell_tst_demoproject PRIVATE
    SIMDEMO_ELF="${CMAKE_BINARY_DIR}/tools/simtarget/simdemo.elf"
    PYTHON_EXECUTABLE="${Python3_EXECUTABLE}"
    DEMO_FOLDER="${PROJECT_SOURCE_DIR}/resources/demo")
add_dependencies(shell_tst_demoproject orvane_simdemo_elf)
set_tests_properties(shell_tst_demoproject PROPERTIES TIMEOUT 300 LABELS e2e)
