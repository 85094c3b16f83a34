#pragma once

#include "triggerparam.h"

#include <QDialog>
#include <QString>

class QTreeWidgetItem;

namespace Ui {
class TriggersetDlg;
}

// The settings dialog of a trigger capture window: the record period and count, the
// conditions (variable, crossing kind, threshold) and the recorded variables (variable and
// curve colour). The caller fills it with a copy of the window's TriggerParam, runs it through
// the prompter and, when it was accepted, collects it into the copy. OK checks the content
// first: a record period that is not a whole number above 0, a count that is not a whole
// number of 0 or more, or a condition with a variable but without a crossing kind or with a
// threshold that is no number is refused with a message and the dialog stays open.
// GUI thread only.
class TriggersetDlg : public QDialog
{
    Q_OBJECT

public:
    enum RecColumn { REC_NAME = 0, REC_ADDR = 1, REC_WIDTH = 2, REC_COLOR = 3 };

    explicit TriggersetDlg(QWidget *parent = nullptr);
    ~TriggersetDlg() override;

    void fillTriggerSettings(const TriggerParam &param);
    // Replaces the lists, the period and the count of param with what the dialog shows; rows
    // without a variable are left out, the conditions start a new capture. Always true.
    bool collectTriggerSettings(TriggerParam &param);
    // The first reason why the content cannot be taken, "" when it can.
    QString CheckSettings() const;

public slots:
    void on_btnAddCond_clicked();
    void on_btnDelCond_clicked();
    void on_btnAddRec_clicked();
    void on_btnDelRec_clicked();
    void on_btnOK_clicked();
    void on_btnCancel_clicked();
    void onCondDoubleClicked(QTreeWidgetItem *item, int column);
    void onRecDoubleClicked(QTreeWidgetItem *item, int column);

protected:
    void changeEvent(QEvent *event) override;

private:
    void RetranslateUi();

    Ui::TriggersetDlg *ui;
};
