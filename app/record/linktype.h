#pragma once

#include <QString>

// The links to a target. The BLE adaptor never opens.
enum LinkType {
    LINK_JLINK = 0,
    LINK_ULINK = 1,
    LINK_SERIAL = 2,
    LINK_BLE = 3,
    LINK_TCP_SERVER = 4,
    LINK_TCP_CLIENT = 5
};

// The target debug library found when connecting (always DEBUG_LIB_NONE on links other than
// J-Link).
enum DebugLibType {
    DEBUG_LIB_NONE = 0,
    DEBUG_LIB_RTT = 1,    // SEGGER RTT control block
    DEBUG_LIB_ORVANE = 2  // SEGGER RTT and the recorder control block
};

// "无", "RTT", "ORVANE" for 0, 1, 2 in the current language; "" otherwise.
QString DebugLibTypeName(int type);
