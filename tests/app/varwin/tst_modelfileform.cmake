target_compile_definitions(varwin_tst_modelfileform PRIVATE
    VARWIN_FIXTURES="${CMAKE_CURRENT_SOURCE_DIR}/fixtures")
set_tests_properties(varwin_tst_modelfileform PROPERTIES TIMEOUT 120)
