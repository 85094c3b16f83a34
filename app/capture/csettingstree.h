#pragma once

#include "triggercondition.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>

class QAbstractItemDelegate;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

// The condition and variable trees of the trigger and recorder settings dialogs: their look,
// their rows and what a double click on a cell does. The condition rows have the columns
// variable, address, crossing kind (its text in the language in force) and threshold; the
// variable rows keep a colour name in a colour column whose background shows it. Modal
// choices go through the prompter. GUI thread only.
class CSettingsTree
{
    Q_DECLARE_TR_FUNCTIONS(CSettingsTree)

public:
    enum CondColumn { COND_NAME = 0, COND_ADDR = 1, COND_OPER = 2, COND_THRES = 3 };

    // The common tree look, editing by double click only and the delegate (parented to the
    // tree).
    static void Init(QTreeWidget *tree, QAbstractItemDelegate *delegate);
    // A top-level row with these texts, selectable, editable and enabled.
    static QTreeWidgetItem *AddRow(QTreeWidget *tree, const QStringList &texts);
    // Deletes the selected top-level rows.
    static void DeleteSelectedRows(QTreeWidget *tree);

    // The threshold as the dialogs show it: the shortest text that reads back as the same
    // double ("0.1", "1000", "1e+20").
    static QString ThresholdText(double value);
    // A threshold text as a double; false for a text that is no finite number.
    static bool ParseThreshold(const QString &text, double &value);

    // Shows the condition: name, the address the engine knows for it now (0 for a name it
    // does not know), the crossing kind and the threshold.
    static void ShowCondition(QTreeWidgetItem *row, const TriggerCondition &cond);
    // The condition a row shows, as a new record (run-time state reset); the address column is
    // read (hexadecimal) only when withAddr is set. A threshold that does not parse gives 0.
    static TriggerCondition ReadCondition(const QTreeWidgetItem *row, bool withAddr);
    // Why the condition row cannot arm a capture ("" when it can): a row with a variable needs
    // a crossing kind and a threshold that is a number. number is the row's number for the
    // message (from 1).
    static QString CheckCondition(const QTreeWidgetItem *row, int number);

    // A double click on a condition row: the variable column opens the point chooser (the
    // name and the address text are taken on OK), the kind and threshold columns start
    // their editors.
    static void EditCondition(QWidget *dialog, QTreeWidgetItem *row, int column);
    // The point chooser for a variable row: on OK the name, address and width texts go into
    // the three given columns. False when cancelled.
    static bool ChoosePoint(QWidget *dialog, QTreeWidgetItem *row, int nameColumn, int addrColumn,
                            int widthColumn);

    // The colour cell: the colour's name as text and the colour as background.
    static void SetColorCell(QTreeWidgetItem *row, int column, const QString &colorName);
    // The colour dialog, starting at the cell's colour; a valid choice replaces the cell.
    static void ChooseColor(QWidget *dialog, QTreeWidgetItem *row, int column);

private:
    CSettingsTree() = delete;
};
