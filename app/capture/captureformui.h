#pragma once

class CPlotKit;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QSplitter;
class QWidget;

// The widgets of the trigger and recorder windows: the plot beside its data table in a
// splitter, and under them the condition label, the status label and the start button.
struct CaptureFormUi
{
    QGridLayout *gridLayout = nullptr;
    QSplitter *splitter = nullptr;
    QHBoxLayout *horizontalLayout = nullptr;
    QLabel *labelCond = nullptr;
    QLabel *labelStatus = nullptr;
    QPushButton *btnStart = nullptr;

    // Lays the form out around the plot and hands the form and the table's place to the plot
    // (PlacePlotAndDataTable). The texts are the form's to set.
    void setupUi(QWidget *form, CPlotKit *plot);
};
