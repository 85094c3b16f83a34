/*
 * Splits a ticket step's write text and maps its stored action name to a kind. The name table
 * drives both directions: its entries are translated for display, and a stored name is compared
 * with each entry's source, current translation and English translation.
 */
#include "ticketexpr.h"

#include "shellresources.h"

#include <QCoreApplication>
#include <QTranslator>

namespace {

// The order must match TicketActKind, because ActKindOf casts the array index to it.
const char *const kActSources[] = {QT_TRANSLATE_NOOP("QObject", "写值"),
                                   QT_TRANSLATE_NOOP("QObject", "命令"),
                                   QT_TRANSLATE_NOOP("QObject", "描述")};

// The program's English texts, loaded once whatever language is in force.
const QTranslator &EnglishTexts()
{
    static QTranslator *translator = [] {
        InitShellResources();
        auto *t = new QTranslator;
        t->load(QStringLiteral(":/orvane_en.qm"));
        return t;
    }();
    return *translator;
}

} // namespace

bool ParseWriteObj(const QString &text, QString &name, QString &value)
{
    // Empty parts are kept: "a=" yields the name "a" and an empty value, while "a=b=c" has three
    // parts and is refused.
    const QStringList parts = text.split(QLatin1Char('='), Qt::KeepEmptyParts);
    if (parts.size() != 2)
        return false;
    name = parts.at(0);
    value = parts.at(1);
    return true;
}

QStringList ActTypeNames()
{
    QStringList names;
    for (const char *source : kActSources)
        names << QCoreApplication::translate("QObject", source);
    return names;
}

TicketActKind ActKindOf(const QString &typeText)
{
    for (int i = 0; i < 3; ++i) {
        const QString source = QString::fromUtf8(kActSources[i]);
        if (typeText == source || typeText == QCoreApplication::translate("QObject", kActSources[i]))
            return TicketActKind(i);
        const QString english = EnglishTexts().translate("QObject", kActSources[i]);
        // A text without an English translation comes back empty; unchecked, it would match an
        // empty stored name.
        if (!english.isEmpty() && typeText == english)
            return TicketActKind(i);
    }
    return ACT_UNKNOWN;
}
