#pragma once

#include <QStringList>

// The kinds of threshold crossing of the trigger and recorder conditions. The condition
// editors offer CROSS_UP and CROSS_DOWN.
enum CrossingType {
    CROSS_NONE = 0,
    CROSS_UP = 1,
    CROSS_DOWN = 2,
    CROSS_ERR = 3
};

// "null", "正向越限", "反向越限", "err", indexed by CrossingType. The texts are used as
// listed in every language: project files store them.
const QStringList &LimitStateNames();
