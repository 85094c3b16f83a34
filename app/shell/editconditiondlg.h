#pragma once

#include <QDialog>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;

// Edits a ticket step's condition: one variable, an operator of g_condOperators and a value.
// Modal, GUI thread.
class EditConditionDlg : public QDialog
{
    Q_OBJECT

public:
    explicit EditConditionDlg(QWidget *parent = nullptr);

    // Fills the fields from a condition text; a text that does not parse leaves them as they
    // are.
    void SetCondition(const QString &condition);
    // "<name><operator><value>" when name and value are both set, else "null".
    QString GetCondition() const;

private slots:
    void on_btnSel_clicked();
    void on_btnOK_clicked();
    void on_btnCancel_clicked();

private:
    struct Form {
        QGroupBox *groupBox_2 = nullptr;
        QPushButton *btnSel = nullptr;
        QLineEdit *editName = nullptr;
        QComboBox *comboOper = nullptr;
        QLineEdit *editValue = nullptr;
        QPushButton *btnOK = nullptr;
        QPushButton *btnCancel = nullptr;
    } ui;
};
