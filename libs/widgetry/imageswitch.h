#pragma once

#include "widgetry_global.h"

#include <QWidget>

// An on/off switch drawn from a pair of images. The images are looked up in the resources
// of the application: ":/image/btncheckoff1.png" .. ":/image/btncheckon3.png".
class WIDGETRY_EXPORT ImageSwitch : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(bool isChecked READ getChecked WRITE setChecked)
    Q_PROPERTY(ButtonStyle buttonStyle READ getButtonStyle WRITE setButtonStyle)

public:
    // A fixed underlying type: any int may be stored, also one outside the table, which
    // keeps the images and the size.
    enum ButtonStyle : int {
        ButtonStyle_1 = 0,
        ButtonStyle_2 = 1,
        ButtonStyle_3 = 2,
    };
    Q_ENUM(ButtonStyle)

    explicit ImageSwitch(QWidget *parent = nullptr);
    ~ImageSwitch() override;

    bool getChecked() const;
    ButtonStyle getButtonStyle() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

public slots:
    void setChecked(bool isChecked);
    void setButtonStyle(const ImageSwitch::ButtonStyle buttonStyle);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_isChecked = false;
    ButtonStyle m_buttonStyle = ButtonStyle_2;
    QString m_imgOffFile;
    QString m_imgOnFile;
    QString m_imgFile;
};
