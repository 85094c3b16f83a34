#pragma once

#include <QWidget>

// An on/off switch. A left click toggles it; the program may also set the state. Three looks:
// a round lamp button (ButtonStyle_1), a rounded key with its state written on it
// (ButtonStyle_2) and a sliding toggle (ButtonStyle_3). GUI thread only.
class ImageSwitch : public QWidget
{
    Q_OBJECT

public:
    enum ButtonStyle {
        ButtonStyle_1 = 0,
        ButtonStyle_2 = 1,
        ButtonStyle_3 = 2
    };
    Q_ENUM(ButtonStyle)

    explicit ImageSwitch(QWidget *parent = nullptr);
    ~ImageSwitch() override;

    bool getChecked() const { return m_checked; }
    ButtonStyle getButtonStyle() const { return m_buttonStyle; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

public slots:
    void setChecked(bool checked);
    // A value outside the three styles is refused.
    void setButtonStyle(const ImageSwitch::ButtonStyle &buttonStyle);

signals:
    // The user toggled the switch.
    void checkedChanged(bool checked);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_checked = false;
    ButtonStyle m_buttonStyle = ButtonStyle_2;
};
