/*
 * Supplies the watch layout's header texts and converts hidden columns between a header view, a
 * list of flags and the saved text. Writing produces column numbers; reading resolves each saved
 * name through ColumnOf and collects the flags in HiddenOf, which the header setter and
 * WatchHiddenOf share.
 */
#include "watchheaders.h"

#include "varviewcolumn.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QTranslator>
#include <QVector>

// Stands outside the unnamed namespace because Q_INIT_RESOURCE declares a function that must
// belong to the global namespace.
static void InitWatchHeaderResources()
{
    Q_INIT_RESOURCE(orvane_varwin_i18n);
}

namespace {

const char kContext[] = "TableVarView";

// Indexed by VarViewColumn, so the order must follow that enum. The macro only marks the texts for
// extraction; translation happens at each lookup.
const char *const kHeaders[VIEW_COL_COUNT] = {
    QT_TRANSLATE_NOOP("TableVarView", "变量描述"),   QT_TRANSLATE_NOOP("TableVarView", "当前值"),
    QT_TRANSLATE_NOOP("TableVarView", "最小值"),     QT_TRANSLATE_NOOP("TableVarView", "最大值"),
    QT_TRANSLATE_NOOP("TableVarView", "平均值"),     QT_TRANSLATE_NOOP("TableVarView", "量纲"),
    QT_TRANSLATE_NOOP("TableVarView", "计算公式f(x)"), QT_TRANSLATE_NOOP("TableVarView", "变量名称"),
    QT_TRANSLATE_NOOP("TableVarView", "地址"),       QT_TRANSLATE_NOOP("TableVarView", "显示方式"),
    QT_TRANSLATE_NOOP("TableVarView", "刷新速率(ms)"), QT_TRANSLATE_NOOP("TableVarView", "颜色")};

// The English texts, whatever language is loaded; created on first use and kept.
const QTranslator &English()
{
    // This translator is not installed in the application, so loading it leaves the displayed
    // language alone.
    static const QTranslator *english = [] {
        InitWatchHeaderResources();
        auto *translator = new QTranslator;
        translator->load(QStringLiteral(":/i18n/varwin_en.qm"));
        return translator;
    }();
    return *english;
}

// The column a saved name stands for; -1 when none.
int ColumnOf(const QString &name)
{
    bool number = false;
    const int column = name.trimmed().toInt(&number);
    // A number is decided here alone: "3" is column 3, while "12" and "-1" give -1 without being
    // compared with the header texts.
    if (number)
        return column >= 0 && column < VIEW_COL_COUNT ? column : -1;
    // HiddenOf skips empty parts, so a lookup without a translation, which gives an empty string,
    // cannot match a name.
    for (int c = 0; c < VIEW_COL_COUNT; ++c) {
        if (name == QString::fromUtf8(kHeaders[c])
            || name == QCoreApplication::translate(kContext, kHeaders[c])
            || name == English().translate(kContext, kHeaders[c]))
            return c;
    }
    return -1;
}

// Of count columns, those the ","-separated saved names hide.
QVector<bool> HiddenOf(const QString &text, int count)
{
    QVector<bool> hide(count, false);
    for (const QString &name : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const int column = ColumnOf(name);
        // A header may have fewer sections than the layout, so a valid column can still lie past
        // the end.
        if (column >= 0 && column < hide.size())
            hide[column] = true;
    }
    return hide;
}

} // namespace

QStringList WatchHeaderTexts()
{
    QStringList texts;
    for (const char *source : kHeaders)
        texts << QCoreApplication::translate(kContext, source);
    return texts;
}

QString WatchHiddenColumns(const QHeaderView *header)
{
    QVector<bool> hidden(header->count());
    for (int column = 0; column < hidden.size(); ++column)
        hidden[column] = header->isSectionHidden(column);
    return WatchHiddenText(hidden);
}

void SetWatchHiddenColumns(QHeaderView *header, const QString &text)
{
    const QVector<bool> hide = HiddenOf(text, header->count());
    for (int column = 0; column < hide.size(); ++column)
        header->setSectionHidden(column, hide.at(column));
}

QVector<bool> WatchHiddenOf(const QString &text)
{
    return HiddenOf(text, VIEW_COL_COUNT);
}

// With columns 2 and 11 flagged the text is "2,11"; with none it is empty.
QString WatchHiddenText(const QVector<bool> &hidden)
{
    QStringList columns;
    for (int column = 0; column < hidden.size(); ++column) {
        if (hidden.at(column))
            columns << QString::number(column);
    }
    return columns.join(QLatin1Char(','));
}
