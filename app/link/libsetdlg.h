#pragma once

#include <QDialog>

namespace Ui {
class LibsetDlg;
}

// The target-library dialog: how often the firmware writes samples into its RTT buffer
// (rttFreq of g_globalParams). OK stores a valid positive number and refuses anything else
// with a message; Cancel leaves rttFreq alone.
class LibsetDlg : public QDialog
{
    Q_OBJECT

public:
    explicit LibsetDlg(QWidget *parent = nullptr);
    ~LibsetDlg() override;

private slots:
    void on_btnOK_clicked();
    void on_btnCancel_clicked();

private:
    Ui::LibsetDlg *ui;
};
