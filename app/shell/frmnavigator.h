#pragma once

#include "mywidget.h"

#include <QSize>

class NaviTreeWidget;
class QPoint;
class QTreeWidgetItem;

// The tree at the main window's left that lists the open data windows by kind. A double click
// shows a window; the context menu renames, deletes or hides one, or asks for a new window of
// a group's kind. It owns no window: the main window adds and removes its rows and answers its
// signals. GUI thread only.
class FrmNavigator : public MyWidget
{
    Q_OBJECT

public:
    explicit FrmNavigator(QWidget *parent = nullptr);
    ~FrmNavigator() override;

    QSize sizeHint() const override { return QSize(270, 400); }

    // A row for form types 3..12, the last of its group; other types add nothing.
    void AddWindowItem(int type, const QString &title);
    // For form types 7..11: takes the first row of that title out of its group.
    void RemoveWindowItem(int type, const QString &title);

    NaviTreeWidget *Tree() const { return m_tree; }
    // The group row of a form type; null for a type without a group.
    QTreeWidgetItem *GroupOf(int type) const;
    // The form type a row stands for; FORM_NONE for a group row.
    static int RowType(const QTreeWidgetItem *row);

    // The row of a single window (run log, RTT windows, registers, motor panel) shows title.
    void SetSingleWindowTitle(int type, const QString &title);
    // The header and the group rows in the current language.
    void RetranslateUi() override;

    // Asks for a new title of a window row; refuses a title that another window bears.
    void RenameWindowItem(QTreeWidgetItem *row, const QString &oldTitle, int type);

signals:
    void showWindow(int type, const QString &title);
    void hideWindow(int type, const QString &title);
    void closeWindow(int type, const QString &title);
    void modiWindow(int type, const QString &oldTitle, const QString &newTitle);
    void newWindow(int type);

public slots:
    void itemDoubleClicked(QTreeWidgetItem *row, int column);
    void itemContextMenuRequested(const QPoint &pos);

private:
    bool TitleInUse(const QString &title) const;

    NaviTreeWidget *m_tree = nullptr;
    QTreeWidgetItem *m_basicGroup = nullptr;
    QTreeWidgetItem *m_valueGroup = nullptr;
    QTreeWidgetItem *m_curveGroup = nullptr;
    QTreeWidgetItem *m_triggerGroup = nullptr;
    QTreeWidgetItem *m_recorderGroup = nullptr;
    QTreeWidgetItem *m_paramGroup = nullptr;
};
