# The single-instance test starts a second process of its own.
add_executable(utilbase_singleapp_helper ${CMAKE_CURRENT_LIST_DIR}/singleapp_helper.cpp)
target_link_libraries(utilbase_singleapp_helper PRIVATE utilbase)
add_dependencies(utilbase_tst_singleapplication utilbase_singleapp_helper)
