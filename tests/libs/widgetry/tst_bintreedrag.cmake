# The offscreen platform refuses every drag at once; the minimal platform runs Qt's own
# in-process drag, driven by the mouse events the test sends, so rows really move.
orvane_add_test(widgetry_tst_bintreedrag
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_bintreedrag.cpp
    LIBS widgetry Qt5::Widgets
    ENV QT_QPA_PLATFORM=minimal:enable_fonts)
