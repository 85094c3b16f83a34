/*
 * Carries values between the widgets and the caller: setters fill the widgets, getters read back
 * what the user left there, and OK or Cancel ends the dialog with its result code.
 */
#include "mcpsetdlg.h"

#include "ui_mcpsetdlg.h"

#include <QDir>
#include <QScreen>

MCPSetDlg::MCPSetDlg(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::MCPSetDlg)
{
    // setupUi also connects the on_btn..._clicked slots to the buttons by object name, so renaming
    // either side drops the connection without a compile error.
    ui->setupUi(this);
    setWindowTitle(tr("MCP设置"));
}

MCPSetDlg::~MCPSetDlg()
{
    delete ui;
}

bool MCPSetDlg::GetEnable() const
{
    return ui->chkEnable->isChecked();
}

int MCPSetDlg::GetPort() const
{
    return ui->spinPort->value();
}

void MCPSetDlg::SetStatus(bool enabled, int port, bool running)
{
    ui->chkEnable->setChecked(enabled);
    ui->spinPort->setValue(port);
    ui->lblStatus->setText(running ? tr("已启动") : tr("未启动"));
    ui->lblStatus->setStyleSheet(running ? QStringLiteral("color: green;")
                                         : QStringLiteral("color: red;"));
}

void MCPSetDlg::SetAuthStatus(bool required)
{
    ui->lblAuth->setText(required ? tr("已开启") : tr("未开启"));
}

void MCPSetDlg::SetKeyFile(const QString &settingsFile, const QString &unsaved)
{
    const QString path = QDir::toNativeSeparators(settingsFile);
    const QString where = tr("%1 中的 [MCP] APIKEY").arg(path);
    // The two-argument arg fills both places in one pass, so a "%2" inside the path stays as it
    // is.
    ui->lblKeyFile->setText(unsaved.isEmpty() ? where : tr("%1 (密钥未能保存: %2)").arg(where, unsaved));
    // A path breaks at no space: the label is as wide as the path, within the screen, and the
    // dialog as tall as the lines the rest wraps into.
    const int screenWidth = screen() ? screen()->availableGeometry().width() : 1024;
    // On a 1920 pixel wide screen the minimum stops at 1280. It is set before adjustSize, which
    // sizes the dialog by it.
    ui->lblKeyFile->setMinimumWidth(qMin(ui->lblKeyFile->fontMetrics().horizontalAdvance(path) + 2, screenWidth * 2 / 3));
    adjustSize();
}

void MCPSetDlg::on_btnOK_clicked()
{
    accept();
}

void MCPSetDlg::on_btnCancel_clicked()
{
    reject();
}
