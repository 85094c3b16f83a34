#pragma once

#include <QDialog>

namespace Ui {
class MCPSetDlg;
}

// The MCP settings dialog: switch the service on or off, choose its port, and see whether it
// runs, whether clients must present the API key and where that key is kept. It only shows and returns values; the
// main window fills it, runs it through the prompter and applies what the user confirmed.
class MCPSetDlg : public QDialog
{
    Q_OBJECT

public:
    explicit MCPSetDlg(QWidget *parent = nullptr);
    ~MCPSetDlg() override;

    bool GetEnable() const;
    int GetPort() const;
    // The port is clamped into 1024..65535; the status reads "已启动" in green while the
    // server runs, else "未启动" in red.
    void SetStatus(bool enabled, int port, bool running);
    // Whether the server demands the API key; the key itself is never shown.
    void SetAuthStatus(bool required);
    // Where a client finds the key: the settings file that keeps it, entry [MCP] APIKEY; with
    // unsaved (why the key in force is not there) that is where it would be.
    void SetKeyFile(const QString &settingsFile, const QString &unsaved = QString());

private slots:
    void on_btnOK_clicked();
    void on_btnCancel_clicked();

private:
    Ui::MCPSetDlg *ui;
};
