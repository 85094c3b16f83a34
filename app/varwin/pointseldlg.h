#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>

class FrmVarMap;

class PointSelTree;
class QModelIndex;

namespace Ui {
class PointSelDlg;
}

// The point chooser: every variable of the custom, code and register variable windows with its
// address and data width, as a tree nested by the variable names. The custom and register
// windows' records are collected fresh for every dialog; the code variables are the model-file
// form's own, shared with its tree, so that opening costs what the dialog shows. The tree
// itself is the model-file form's too (FrmVarMap::PointTree), lent to each dialog and given
// back when it closes: a firmware's hundred thousand top-level rows are laid out in memory the
// tree keeps, not in new memory at every opening. Each dialog starts it afresh (no filter,
// nothing expanded or chosen, the first column 200 wide). The caller opens the dialog through
// the prompter and reads the choice afterwards: the full name ("" for no point), the address
// and the width texts. leafMode is a PointLeafMode (selectpoint.h). GUI thread only.
class PointSelDlg : public QDialog
{
    Q_OBJECT

public:
    explicit PointSelDlg(QWidget *parent = nullptr, int leafMode = 0);
    ~PointSelDlg() override;

    // Makes the point of that name current (scrolled to, its ancestors expanded); nothing
    // when there is none.
    void SelectName(const QString &name);

    QString Name() const { return m_name; }
    QString Addr() const { return m_addr; }
    QString Width() const { return m_width; }
    int LeafMode() const { return m_leafMode; }
    PointSelTree *Tree() const;

public slots:
    void on_checkEmpty_clicked();
    void on_btnOK_clicked();
    void on_btnCancel_clicked();
    void editFilter_textChanged(const QString &text);
    void onPointDoubleClicked(const QModelIndex &index);

private:
    void FillPoints();
    void TakePoint(const QModelIndex &index);
    void ClearPoint();

    Ui::PointSelDlg *ui;
    // The form whose tree the dialog shows; null when the dialog has its own.
    QPointer<FrmVarMap> m_lender;
    QString m_name;
    QString m_addr;
    QString m_width;
    int m_leafMode;
};
