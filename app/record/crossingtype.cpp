#include "crossingtype.h"

#include <QCoreApplication>

namespace {

const char *const kContext = "LimitState";

// The source texts, as the translation files know them.
const char *const kSources[] = {"null", QT_TRANSLATE_NOOP("LimitState", "正向越限"),
                                QT_TRANSLATE_NOOP("LimitState", "反向越限"), "err"};

// The English texts of CROSS_UP and CROSS_DOWN, as resources/orvane/translations has them; a
// file saved in English is read with them whatever language is in force.
const char *const kEnglish[] = {nullptr, "Rising crossing", "Falling crossing", nullptr};

} // namespace

const QStringList &LimitStateNames()
{
    static const QStringList names = {
        QString::fromUtf8(kSources[CROSS_NONE]), QString::fromUtf8(kSources[CROSS_UP]),
        QString::fromUtf8(kSources[CROSS_DOWN]), QString::fromUtf8(kSources[CROSS_ERR])};
    return names;
}

QString LimitStateText(int type)
{
    if (type < CROSS_NONE || type > CROSS_ERR)
        type = CROSS_ERR;
    if (type == CROSS_UP || type == CROSS_DOWN)
        return QCoreApplication::translate(kContext, kSources[type]);
    return LimitStateNames().at(type);
}

int LimitStateFromName(const QString &text)
{
    for (int type : {CROSS_UP, CROSS_DOWN}) {
        if (text == LimitStateNames().at(type) || text == QLatin1String(kEnglish[type])
            || text == LimitStateText(type))
            return type;
    }
    return CROSS_NONE;
}
