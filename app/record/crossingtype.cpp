#include "crossingtype.h"


const QStringList &LimitStateNames()
{
    static const QStringList names = {
        QStringLiteral("null"),
        QString::fromUtf8("正向越限"),
        QString::fromUtf8("反向越限"),
        QStringLiteral("err")};
    return names;
}
