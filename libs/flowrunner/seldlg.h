/*
 * Declares a dialog that is given names, lets the user pick one and hands back its file name.
 */
#pragma once

#include <QDialog>

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// Modal chooser of a ticket of the runner's folder.
class SelDlg : public QDialog
{
    Q_OBJECT

public:
    explicit SelDlg(QWidget* parent = nullptr);

    void SetTickets(const QStringList& names);
    // File name with the suffix, such as "x.ticket" for the row "x"; empty until OK accepts a row.
    QString GetSelection() const { return m_selection; }

private slots:
    void on_btnOK_clicked();
    void on_btnCancel_clicked();
    void treeDoubleClicked(QTreeWidgetItem* item, int column);

private:
    QTreeWidget* m_treeTicket = nullptr;
    QPushButton* m_btnOK = nullptr;
    QPushButton* m_btnCancel = nullptr;
    QString m_selection;
};
