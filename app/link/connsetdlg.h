#pragma once

#include "commwire.h"

#include <QDialog>
#include <QList>

#include <functional>

namespace Ui {
class ConnsetDlg;
}
class QButtonGroup;
class QWidget;

// The connection dialog: the link type and how to reach the target through it. LoadSettings
// shows g_globalParams; OK writes the dialog's values back, Cancel leaves them alone. The
// numbers the chosen link uses must be valid: OK is refused with a message otherwise.
class ConnsetDlg : public QDialog
{
    Q_OBJECT

public:
    // The serial ports to list; the machine's by default.
    using PortLister = std::function<QList<QextPortInfo>()>;

    explicit ConnsetDlg(QWidget *parent = nullptr, const PortLister &ports = &CCommWire::GetPortInfos);
    ~ConnsetDlg() override;

    // Shows the settings of g_globalParams; called once, before the dialog runs.
    void LoadSettings();

    // Reads text as a decimal number from 1 to max (blanks around it allowed, nothing else);
    // false for anything else.
    static bool ParsePositive(const QString &text, quint32 max, quint32 &value);

private slots:
    void on_btnOK_clicked();
    void on_btnCancel_clicked();
    void on_btnScanBLE_clicked();
    void on_btnResetBLE_clicked();

private:
    // Checks the numbers of the chosen link; on failure names the problem and the field.
    bool CheckNumbers(QString &error, QWidget *&field) const;
    void SaveSettings();

    Ui::ConnsetDlg *ui;
    QButtonGroup *m_linkGroup;
};
