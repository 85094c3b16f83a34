#include "ticketexpr.h"

#include "shellresources.h"

#include <QCoreApplication>
#include <QTranslator>

const QStringList g_condOperators = {QStringLiteral(">="), QStringLiteral("<="),
                                     QStringLiteral("=="), QStringLiteral(">"),
                                     QStringLiteral("<")};

namespace {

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

// The text with every "->" of a member access blanked out, so that its ">" is never taken for
// an operator; positions stay those of the original text.
QString MaskArrows(const QString &text)
{
    QString masked = text;
    int at = 0;
    while ((at = masked.indexOf(QStringLiteral("->"), at)) >= 0) {
        masked[at] = QChar(0x1);
        masked[at + 1] = QChar(0x1);
        at += 2;
    }
    return masked;
}

} // namespace

bool ParseActCondition(const QString &text, QString &name, QString &oper, QString &value)
{
    const QString masked = MaskArrows(text);
    for (const QString &op : g_condOperators) {
        const int first = masked.indexOf(op);
        if (first < 0)
            continue;
        if (masked.indexOf(op, first + op.size()) >= 0)
            return false;
        name = text.left(first);
        oper = op;
        value = text.mid(first + op.size());
        return true;
    }
    return false;
}

bool ParseWriteObj(const QString &text, QString &name, QString &value)
{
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
        if (!english.isEmpty() && typeText == english)
            return TicketActKind(i);
    }
    return ACT_UNKNOWN;
}
