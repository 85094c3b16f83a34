#include "linktype.h"


namespace {
const char *const kDebugLibNames[] = {
    "无",
    "RTT",
    "ORVANE"};
}

QString DebugLibTypeName(int type)
{
    if (type < DEBUG_LIB_NONE || type > DEBUG_LIB_ORVANE)
        return QString();
    return QString::fromUtf8(kDebugLibNames[type]);
}
