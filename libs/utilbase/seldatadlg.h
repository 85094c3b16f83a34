/*
 * A caller fills the dialog with InitData, ticks known rows with InitSeled, runs it, and reads the
 * accepted rows through GetSelData or GetSelIndex.
 */
#pragma once

#include "utilbase_global.h"

#include <QDialog>
#include <QStringList>

class QTreeWidgetItem;

namespace Ui {
class SelDataDlg;
}

// Lets the user check rows of a list; each row is a ","-separated text, one column per field.
class UTILBASE_EXPORT SelDataDlg : public QDialog
{
    Q_OBJECT

public:
    explicit SelDataDlg(QWidget *parent = nullptr);
    ~SelDataDlg() override;

    void InitData(const QStringList &headers, const QStringList &rows);
    void InitSeled(const QStringList &keys);
    // Read by InitSeled, so set it before that call.
    void SetSingleSelection(bool single);
    bool SingleSelection() const;
    QStringList GetSelData() const;
    QStringList GetSelIndex() const;

public slots:
    void on_btnok_clicked();
    void on_btncancel_clicked();
    void on_checkAll_clicked();
    void treeData_doubleClicked(QTreeWidgetItem *item, int column);
    void contextMenuRequested(const QPoint &pos);
    void slotSel();
    void slotUnsel();

private:
    void SetAllChecked(bool all, Qt::CheckState state);

    Ui::SelDataDlg *ui;
    // The rows as joined when OK was last pressed, not the live ticks; cancelling leaves them
    // unchanged.
    QStringList m_selData;
    bool m_singleSelection = false;
};
