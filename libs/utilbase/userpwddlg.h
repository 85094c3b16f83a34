#pragma once

#include "utilbase_global.h"

#include <QDialog>
#include <QString>

namespace Ui {
class UserPwdDlg;
}

// Asks for a user name and a password; empty values are refused unless allowed.
class UTILBASE_EXPORT UserPwdDlg : public QDialog
{
    Q_OBJECT

public:
    explicit UserPwdDlg(QWidget *parent = nullptr);
    ~UserPwdDlg() override;

    void SetTitle(const QString &title);
    void SetAllowEmpty(bool allow);
    QString GetUser() const;
    QString GetPwd() const;

public slots:
    void on_btnOK_clicked();
    void on_btnCancel_clicked();

private:
    Ui::UserPwdDlg *ui;
    QString m_user;
    QString m_pwd;
    bool m_allowEmpty = false;
};
