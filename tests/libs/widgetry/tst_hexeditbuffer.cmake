# The hex editor's buffer and undo classes are internal to the library (not exported): the test
# links their own library.
orvane_add_test(widgetry_tst_hexeditbuffer
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_hexeditbuffer.cpp
    LIBS widgetry_hexbuf Qt5::Widgets)
