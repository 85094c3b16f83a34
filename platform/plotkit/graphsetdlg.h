#pragma once

#include "graphparam.h"

#include <QDialog>

namespace Ui {
class GraphsetDlg;
}

// The plot's settings dialog: visible points (0 shown as "手动": no scrolling window), what
// the X axis counts, the Y range, automatic Y range, line and point style. The sub-plot
// settings travel through unchanged (the plot menus set them). OK checks the Y range and stays
// open with a message while it is not a pair of numbers with minimum below maximum.
class GraphsetDlg : public QDialog
{
    Q_OBJECT

public:
    explicit GraphsetDlg(QWidget *parent = nullptr);
    ~GraphsetDlg() override;

    void SetParam(const GraphParam &param);
    GraphParam GetParam() const { return m_param; }

protected:
    void changeEvent(QEvent *event) override;

private slots:
    void on_btnOK_clicked();
    void on_btnCancel_clicked();

private:
    void FillChoices();

    Ui::GraphsetDlg *ui;
    GraphParam m_param;
};
