/*
 * Edits the single value rttFreq: the constructor shows it, and OK replaces it only after
 * ConnsetDlg::ParsePositive has accepted the text.
 */
#include "libsetdlg.h"

#include "connsetdlg.h"
#include "globalparams.h"
#include "ui_libsetdlg.h"

#include <QMessageBox>

#include <limits>

LibsetDlg::LibsetDlg(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::LibsetDlg)
{
    ui->setupUi(this);
    setWindowTitle(tr("下位机设置"));
    ui->editFreq->setText(QString::number(g_globalParams.rttFreq));
}

LibsetDlg::~LibsetDlg()
{
    delete ui;
}

void LibsetDlg::on_btnOK_clicked()
{
    // Sample counts are divided by this frequency: 0 must never get in.
    quint32 frequency = 0;
    // The limit is the largest unsigned int: 4294967295 is accepted, 4294967296 gets the same
    // message as 0.
    if (!ConnsetDlg::ParsePositive(ui->editFreq->text(), std::numeric_limits<unsigned int>::max(), frequency)) {
        QMessageBox::warning(this, windowTitle(), tr("RTT写缓冲频率必须是正整数。"));
        ui->editFreq->setFocus();
        return;
    }
    g_globalParams.rttFreq = frequency;
    accept();
}

void LibsetDlg::on_btnCancel_clicked()
{
    reject();
}
