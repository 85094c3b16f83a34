#pragma once

#include <QItemDelegate>
#include <QPointer>

class QAbstractItemView;

// What a variable tree does when its editors report, with the edited column (VarTreeWidget and
// TreeVarMap).
class IVarEditHooks
{
public:
    virtual ~IVarEditHooks();
    virtual void textEdited(int column) = 0;
    virtual void textReturnPressed(int column) = 0;
    virtual void textEditFinished(int column) = 0;
    virtual void NotifySetUpdate(int column) = 0;
};

// The editors of a variable tree's cells. Columns 1, 2, 3, 4, 7, 9 and 10 (and the name,
// column 0, when names are editable) get a line edit that reports to the tree as the user
// types, presses Return or leaves it; column 6 a "false"/"true" list that reports every
// change; columns 5, 8 and 11 (and a fixed name) no editor. The cell's text is updated
// before the tree reports an edit, so the report carries the new text.
// The editor that lost the focus reports an edit once: not after Return already reported it
// (the Return flag is cleared), else when the text was edited (the edit flag is cleared).
bool EditFinishedReports(bool &textEdited, bool &returnPressed);

class VarDelegate : public QItemDelegate
{
    Q_OBJECT

public:
    // hooks is the view itself (or lives as long as it).
    VarDelegate(QAbstractItemView *view, IVarEditHooks *hooks, bool namesEditable);
    ~VarDelegate() override;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;

    // Whether the column gets a line edit.
    bool IsLineColumn(int column) const;

private:
    QPointer<QAbstractItemView> m_view;
    IVarEditHooks *m_hooks;
    bool m_namesEditable;
};
