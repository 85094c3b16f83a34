/*
 * Collects a user name and a password, copying them from the edit fields only when OK accepts
 * them, so the getters return empty strings until then.
 */
#include "userpwddlg.h"
#include "ui_userpwddlg.h"

#include <QMessageBox>

UserPwdDlg::UserPwdDlg(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::UserPwdDlg)
{
    ui->setupUi(this);
    setWindowTitle(tr("用户名和密码"));
}

UserPwdDlg::~UserPwdDlg()
{
    delete ui;
}

void UserPwdDlg::SetTitle(const QString &title)
{
    setWindowTitle(title);
}

void UserPwdDlg::SetAllowEmpty(bool allow)
{
    m_allowEmpty = allow;
}

QString UserPwdDlg::GetUser() const
{
    return m_user;
}

QString UserPwdDlg::GetPwd() const
{
    return m_pwd;
}

void UserPwdDlg::on_btnOK_clicked()
{
    const QString user = ui->editUser->text();
    const QString pwd = ui->editPwd->text();
    // One empty field is enough to refuse; the dialog stays open and keeps the typed text.
    if (!m_allowEmpty && (user.isEmpty() || pwd.isEmpty())) {
        QMessageBox::warning(this, tr("错误"), tr("用户名和密码不允许为空!"), QMessageBox::Ok);
        return;
    }
    m_user = user;
    m_pwd = pwd;
    accept();
}

void UserPwdDlg::on_btnCancel_clicked()
{
    // A dialog shown again may still hold the values of an earlier OK.
    m_user.clear();
    m_pwd.clear();
    reject();
}
