#pragma once

#include <xscrollparam.h>

#include <QDialog>
#include <QStringList>

namespace Ui {
class ScrollsetDlg;
}

// The trigger of the curve window's trigger-driven X scroll: which curve, which edge, which
// level. It edits a copy of the plot's XScrollParam; OK switches the copy to trigger scrolling
// and accepts, Cancel leaves the copy as it was given.
class ScrollsetDlg : public QDialog
{
    Q_OBJECT

public:
    explicit ScrollsetDlg(QWidget *parent = nullptr);
    ~ScrollsetDlg() override;

    // names: the plot's curves in plot order; an empty entry follows them.
    void SetParam(const QStringList &names, const XScrollParam &param);
    XScrollParam GetParam() const { return m_param; }

protected:
    void changeEvent(QEvent *event) override;

private slots:
    void on_btnOK_clicked();
    void on_btnCancel_clicked();

private:
    void FillEdges();

    Ui::ScrollsetDlg *ui;
    XScrollParam m_param;
};
