#include "linktype.h"

#include <QCoreApplication>

namespace {

// Translated where they are shown: the table is built before any translation is installed.
const char *const kDebugLibNames[] = {
    QT_TRANSLATE_NOOP("DebugLibType", "无"),
    QT_TRANSLATE_NOOP("DebugLibType", "RTT"),
    QT_TRANSLATE_NOOP("DebugLibType", "ORVANE")};

} // namespace

QString DebugLibTypeName(int type)
{
    if (type < DEBUG_LIB_NONE || type > DEBUG_LIB_ORVANE)
        return QString();
    return QCoreApplication::translate("DebugLibType", kDebugLibNames[type]);
}
