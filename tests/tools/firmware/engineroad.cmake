# The program's road against the test firmware: debug information through the reader into
# the engine, values and writes over the TCP-client link, RTT and the control blocks through
# the link's own operations.
add_library(orvane_fw_engine_fixture STATIC
    ${CMAKE_CURRENT_SOURCE_DIR}/modelvars.h ${CMAKE_CURRENT_SOURCE_DIR}/modelvars.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/firmwareenginewindow.h ${CMAKE_CURRENT_SOURCE_DIR}/firmwareenginewindow.cpp)
target_include_directories(orvane_fw_engine_fixture PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(orvane_fw_engine_fixture PUBLIC orvane_fw_test_fixture orvane_engine_host orvane_fault_proxy symreader Qt5::Test)

foreach(name engine link_rtt)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/tst_${name}.cpp)
        orvane_add_test(firmware_tst_${name} SOURCES tst_${name}.cpp LIBS orvane_fw_engine_fixture
                        TIMEOUT 120)
    endif()
endforeach()
