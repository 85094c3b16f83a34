#pragma once

#include <QDialog>
#include <QStringList>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;

// Edits a ticket step's action: the type (write, command, description, named in the language
// in force) and the object of that type. Modal, GUI thread.
class EditActionDlg : public QDialog
{
    Q_OBJECT

public:
    explicit EditActionDlg(QWidget *parent = nullptr);

    // Selects the type (a name of either language; the first type for any other text) and
    // fills the fields of that type from the object.
    void SetAction(const QString &actType, const QString &actObj);
    QString GetActType() const;
    // "name=value" for a write, the command line, the description text; "" otherwise.
    QString GetActObj() const;

private slots:
    void on_btnSel_clicked();
    void on_btnOK_clicked();
    void on_btnCancel_clicked();

private:
    void SwitchType(const QString &typeText);

    struct Form {
        QGroupBox *groupBox = nullptr;
        QComboBox *comboActType = nullptr;
        QGroupBox *groupBox_2 = nullptr;
        QGroupBox *groupWrite = nullptr;
        QPushButton *btnSel = nullptr;
        QLineEdit *editActName = nullptr;
        QLineEdit *editActValue = nullptr;
        QGroupBox *groupCmd = nullptr;
        QLineEdit *editActCmd = nullptr;
        QGroupBox *groupDesc = nullptr;
        QLineEdit *editActDesc = nullptr;
        QPushButton *btnOK = nullptr;
        QPushButton *btnCancel = nullptr;
    } ui;
    QStringList m_actTypes;
};
