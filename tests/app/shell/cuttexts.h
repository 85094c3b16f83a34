#pragma once

// What a user sees cut or doubled in a window: a label, button, check box, group box title,
// combo box or tab whose text does not fit the room it has, a text box too narrow to show a
// few characters, and two entries of one menu with the same text. Each fault is one line that
// names the widget, its text and its room.
#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QSet>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionGroupBox>
#include <QTabBar>
#include <QToolButton>
#include <QWidget>

namespace cuttexts {

inline QString NameOf(const QWidget *widget)
{
    QString name = QString::fromLatin1(widget->metaObject()->className());
    if (!widget->objectName().isEmpty())
        name += QLatin1Char('#') + widget->objectName();
    return name;
}

// Shown to the user: visible, and not clipped away entirely by its window.
inline bool Seen(const QWidget *widget)
{
    return widget->isVisible() && !widget->visibleRegion().isEmpty();
}

inline QString Room(const QString &what, const QWidget *widget, const QString &text, int has, int needs)
{
    return QStringLiteral("%1 %2 \"%3\": %4 px of %5").arg(NameOf(widget), what, text).arg(has).arg(needs);
}

inline void CheckLabel(const QLabel *label, QStringList &faults)
{
    if (label->text().isEmpty())
        return;
    const QSize least = label->minimumSizeHint();
    if (label->width() < least.width())
        faults << Room(QStringLiteral("text"), label, label->text(), label->width(), least.width());
    const int high = label->wordWrap() ? label->heightForWidth(label->width()) : least.height();
    if (label->height() < high)
        faults << Room(QStringLiteral("text height"), label, label->text(), label->height(), high);
}

inline void CheckButton(const QAbstractButton *button, QStringList &faults)
{
    if (button->text().isEmpty())
        return;
    int needs = button->fontMetrics().horizontalAdvance(QString(button->text()).remove(QLatin1Char('&')));
    int has = button->width();
    if (auto *tool = qobject_cast<const QToolButton *>(button)) {
        // A tool button that shows its icon alone has no text to cut; else the text runs
        // across its whole face.
        if (tool->toolButtonStyle() == Qt::ToolButtonIconOnly
            || (tool->toolButtonStyle() == Qt::ToolButtonFollowStyle && !tool->icon().isNull()))
            return;
    } else {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        option.icon = button->icon();
        option.iconSize = button->iconSize();
        QStyle::SubElement contents = QStyle::SE_PushButtonContents;
        if (qobject_cast<const QCheckBox *>(button))
            contents = QStyle::SE_CheckBoxContents;
        else if (qobject_cast<const QRadioButton *>(button))
            contents = QStyle::SE_RadioButtonContents;
        else if (!option.icon.isNull())
            needs += option.iconSize.width() + 4;
        has = button->style()->subElementRect(contents, &option, button).width();
    }
    if (has < needs)
        faults << Room(QStringLiteral("text"), button, button->text(), has, needs);
}

inline void CheckGroupBox(const QGroupBox *box, QStringList &faults)
{
    if (box->title().isEmpty())
        return;
    QStyleOptionGroupBox option;
    option.initFrom(box);
    option.text = box->title();
    option.lineWidth = 1;
    option.midLineWidth = 0;
    option.textAlignment = box->alignment();
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    if (box->isCheckable())
        option.subControls |= QStyle::SC_GroupBoxCheckBox;
    const QRect label = box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
    const int needs = box->fontMetrics().horizontalAdvance(box->title());
    if (label.width() < needs || label.right() > box->width())
        faults << Room(QStringLiteral("title"), box, box->title(), qMin(label.width(), box->width() - label.left()), needs);
}

// Any entry of a list that a user picks is shown whole once picked.
inline void CheckCombo(const QComboBox *combo, QStringList &faults)
{
    if (combo->isEditable() || combo->count() == 0)
        return;
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.editable = false;
    option.currentText = combo->currentText();
    const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
    QString widest;
    int needs = 0;
    for (int i = 0; i < combo->count(); ++i) {
        const QString text = combo->itemText(i);
        int width = combo->fontMetrics().horizontalAdvance(text);
        if (!combo->itemIcon(i).isNull())
            width += combo->iconSize().width() + 4;
        if (width > needs) {
            needs = width;
            widest = text;
        }
    }
    if (field.width() < needs)
        faults << Room(QStringLiteral("item"), combo, widest, field.width(), needs);
}

inline void CheckLineEdit(const QLineEdit *edit, QStringList &faults)
{
    // The text boxes of spin and combo boxes are sized by them.
    if (qobject_cast<const QAbstractSpinBox *>(edit->parentWidget()) || qobject_cast<const QComboBox *>(edit->parentWidget()))
        return;
    const int needs = 8 * edit->fontMetrics().averageCharWidth();
    if (edit->width() < needs)
        faults << Room(QStringLiteral("box"), edit, edit->text(), edit->width(), needs);
}

inline void CheckTabs(const QTabBar *bar, QStringList &faults)
{
    for (int i = 0; i < bar->count(); ++i) {
        if (!bar->isTabVisible(i) || bar->tabText(i).isEmpty())
            continue;
        const int has = bar->tabRect(i).width();
        const int needs = bar->fontMetrics().horizontalAdvance(bar->tabText(i))
                          + bar->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, bar);
        if (bar->elideMode() != Qt::ElideNone && has < needs)
            faults << Room(QStringLiteral("tab"), bar, bar->tabText(i), has, needs);
    }
}

// Two shown entries of one menu with the same text, in the menu and its submenus.
inline void CheckMenu(const QString &where, const QList<QAction *> &actions, QStringList &faults)
{
    QSet<QString> texts;
    for (QAction *action : actions) {
        if (!action->isVisible() || action->isSeparator() || action->text().isEmpty())
            continue;
        const QString text = QString(action->text()).remove(QLatin1Char('&'));
        if (texts.contains(text))
            faults << QStringLiteral("%1: two entries \"%2\"").arg(where, text);
        texts.insert(text);
        if (QMenu *menu = action->menu())
            CheckMenu(where + QStringLiteral(" > ") + text, menu->actions(), faults);
    }
}

} // namespace cuttexts

// The faults of the window and of every widget shown in it.
inline QStringList CutTexts(QWidget *window)
{
    QStringList faults;
    QList<QWidget *> widgets = window->findChildren<QWidget *>();
    widgets.prepend(window);
    for (QWidget *widget : widgets) {
        if (!cuttexts::Seen(widget))
            continue;
        if (auto *label = qobject_cast<QLabel *>(widget))
            cuttexts::CheckLabel(label, faults);
        else if (auto *button = qobject_cast<QAbstractButton *>(widget))
            cuttexts::CheckButton(button, faults);
        else if (auto *box = qobject_cast<QGroupBox *>(widget))
            cuttexts::CheckGroupBox(box, faults);
        else if (auto *combo = qobject_cast<QComboBox *>(widget))
            cuttexts::CheckCombo(combo, faults);
        else if (auto *edit = qobject_cast<QLineEdit *>(widget))
            cuttexts::CheckLineEdit(edit, faults);
        else if (auto *bar = qobject_cast<QTabBar *>(widget))
            cuttexts::CheckTabs(bar, faults);
        else if (auto *menuBar = qobject_cast<QMenuBar *>(widget))
            cuttexts::CheckMenu(cuttexts::NameOf(menuBar), menuBar->actions(), faults);
    }
    return faults;
}
