/*
 * Paints a two-state switch in one of three looks and toggles it on a left press. Clicks and
 * setChecked change the same flag, which paintEvent turns into the fill colour and the caption or
 * knob position. Only a click emits checkedChanged.
 */
#include "imageswitch.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

const QColor kOnColor(0x1A, 0xBC, 0x9C);
const QColor kOffColor(0xBD, 0xC3, 0xC7);
const QColor kKnobColor(Qt::white);

} // namespace

ImageSwitch::ImageSwitch(QWidget *parent) : QWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
}

ImageSwitch::~ImageSwitch() = default;

QSize ImageSwitch::sizeHint() const
{
    // The lamp is round and asks for a square; the other looks ask for a wide box.
    return m_buttonStyle == ButtonStyle_1 ? QSize(48, 48) : QSize(87, 48);
}

QSize ImageSwitch::minimumSizeHint() const
{
    return {24, 16};
}

void ImageSwitch::setChecked(bool checked)
{
    // No signal is sent from here, so a slot connected to checkedChanged may set the state back
    // without starting a loop.
    if (m_checked == checked)
        return;
    m_checked = checked;
    update();
}

void ImageSwitch::setButtonStyle(const ImageSwitch::ButtonStyle &buttonStyle)
{
    if (buttonStyle < ButtonStyle_1 || buttonStyle > ButtonStyle_3)
        return;
    m_buttonStyle = buttonStyle;
    // The preferred size depends on the style, so the layout has to ask for it again.
    updateGeometry();
    update();
}

void ImageSwitch::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_checked = !m_checked;
    update();
    event->accept();
    // Emitted last, so a slot that reads getChecked already sees the new state.
    emit checkedChanged(m_checked);
}

void ImageSwitch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor fill = m_checked ? kOnColor : kOffColor;
    // The inset leaves room for the lamp's outline, whose 2 pixel pen reaches 1 pixel beyond the
    // ellipse.
    const QRectF area = QRectF(rect()).adjusted(1, 1, -1, -1);
    switch (m_buttonStyle) {
    case ButtonStyle_1: {
        const double side = qMin(area.width(), area.height());
        const QRectF lamp(area.center().x() - side / 2, area.center().y() - side / 2, side, side);
        painter.setPen(QPen(fill.darker(130), 2));
        painter.setBrush(fill);
        painter.drawEllipse(lamp);
        break;
    }
    case ButtonStyle_2: {
        const double radius = qMin(area.width(), area.height()) / 4;
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(area, radius, radius);
        painter.setPen(kKnobColor);
        QFont font = painter.font();
        font.setBold(true);
        painter.setFont(font);
        painter.drawText(area, Qt::AlignCenter,
                         m_checked ? QStringLiteral("ON") : QStringLiteral("OFF"));
        break;
    }
    case ButtonStyle_3: {
        // Limiting the height keeps the track at least 1.6 times as wide as high, so the knob has
        // room to travel.
        const double height = qMin(area.height(), area.width() / 1.6);
        const QRectF track(area.left(), area.center().y() - height / 2, area.width(), height);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(track, height / 2, height / 2);
        const double knob = height - 6;
        // At 87 by 48 the track is 85 by 46 and the knob 40, so its left edge moves from 4 when
        // off to 43 when on.
        const double x = m_checked ? track.right() - 3 - knob : track.left() + 3;
        painter.setBrush(kKnobColor);
        painter.drawEllipse(QRectF(x, track.top() + 3, knob, knob));
        break;
    }
    }
}
