#pragma once

#include <xfilterparam.h>

#include <QDialog>
#include <QStringList>

namespace Ui {
class FiltersetDlg;
}

// The reference-value sample filter of the curve window: which curve is the reference, which
// comparison and which value keep a sample. It edits a copy of the plot's XFilterParam; OK
// switches the copy to reference filtering and accepts, Cancel leaves the copy as it was given.
class FiltersetDlg : public QDialog
{
    Q_OBJECT

public:
    explicit FiltersetDlg(QWidget *parent = nullptr);
    ~FiltersetDlg() override;

    // names: the plot's curves in plot order; an empty entry follows them.
    void SetParam(const QStringList &names, const XFilterParam &param);
    XFilterParam GetParam() const { return m_param; }

private slots:
    void on_btnOK_clicked();
    void on_btnCancel_clicked();

protected:
    void changeEvent(QEvent *event) override;

private:
    Ui::FiltersetDlg *ui;
    XFilterParam m_param;
};
