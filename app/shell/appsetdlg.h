#pragma once

#include <QDialog>

class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// "基本参数设置": the run parameters of g_globalParams that the user may change (default sampling
// period, UI refresh period, RTT pull period, buffered curve points, automatic model reload)
// and the application font. The parameters are stored on OK only, after their checks; the font
// takes effect as soon as it is chosen. Modal, GUI thread.
class AppsetDlg : public QDialog
{
    Q_OBJECT

public:
    static constexpr int MIN_UI_INTERVAL = 10;
    static constexpr int MIN_RTT_INTERVAL = 5;
    static constexpr int MAX_RTT_INTERVAL = 50;

    explicit AppsetDlg(QWidget *parent = nullptr);

signals:
    // The application font was changed through the font button.
    void appFontChanged();

private slots:
    void on_btnOK_clicked();
    void on_btnCancel_clicked();
    void on_btnFont_clicked();
    void on_btnSkin_clicked();

private:
    struct Form {
        QGroupBox *groupUi = nullptr;
        QLabel *labelFont = nullptr;
        QPushButton *btnFont = nullptr;
        QLabel *labelSkin = nullptr;
        QPushButton *btnSkin = nullptr;
        QGroupBox *groupFunc = nullptr;
        QLineEdit *editSample = nullptr;
        QLineEdit *editRefresh = nullptr;
        QLineEdit *editRttInterval = nullptr;
        QLineEdit *editMaxPoint = nullptr;
        QRadioButton *radioCheckOn = nullptr;
        QRadioButton *radioCheckOff = nullptr;
        QButtonGroup *checkGroup = nullptr;
        QPushButton *btnOK = nullptr;
        QPushButton *btnCancel = nullptr;
    } ui;
};
