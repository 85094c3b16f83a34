#pragma once

// The twelve columns of the watch table, the watch tree and the RTT variable table. Every
// cell holds text; column 7 is the key of a row.
enum VarViewColumn {
    VIEW_COL_DESC = 0,     // description, the name when there is none
    VIEW_COL_VALUE = 1,    // current value (bold)
    VIEW_COL_MIN = 2,
    VIEW_COL_MAX = 3,
    VIEW_COL_AVG = 4,
    VIEW_COL_UNIT = 5,
    VIEW_COL_FORMULA = 6,
    VIEW_COL_NAME = 7,     // full variable name
    VIEW_COL_ADDR = 8,     // HexAddrText
    VIEW_COL_SHOWTYPE = 9, // display type name
    VIEW_COL_INTERVAL = 10, // refresh interval in ms
    VIEW_COL_COLOR = 11,   // "#rrggbb" or empty
    VIEW_COL_COUNT = 12
};
