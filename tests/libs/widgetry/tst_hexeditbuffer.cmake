# The hex editor's buffer and undo classes are internal to the library (not exported), so
# this test builds their sources itself.
set(_hexbuf ${CMAKE_SOURCE_DIR}/libs/widgetry)
orvane_add_test(widgetry_tst_hexeditbuffer
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_hexeditbuffer.cpp
            ${_hexbuf}/chunks.cpp ${_hexbuf}/chunks.h
            ${_hexbuf}/charcommand.cpp ${_hexbuf}/charcommand.h
            ${_hexbuf}/blockcommand.cpp ${_hexbuf}/blockcommand.h
            ${_hexbuf}/undostack.cpp ${_hexbuf}/undostack.h
            ${_hexbuf}/widgetrylog.cpp ${_hexbuf}/widgetrylog.h
    LIBS Qt5::Widgets)
target_include_directories(widgetry_tst_hexeditbuffer PRIVATE ${_hexbuf})
