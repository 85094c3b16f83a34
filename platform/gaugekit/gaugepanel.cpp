/*
 * Draws a round dial with QPainter in a fixed coordinate square centred on the widget, so the
 * geometry below is in dial units and not pixels. The setters clamp or refuse their argument,
 * store it and call update(); paintEvent later reads the stored fields and calls the Draw methods
 * in turn. ValueAngle turns the value into a dial angle for both the filled ring and the needle,
 * which keeps the two in step. QtArcAngle and DialPoint convert dial angles for arcs and for
 * points.
 */
#include "gaugepanel.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <cmath>

namespace {

// The dial is drawn on a square of this many units, scaled to the widget.
constexpr double kSide = 200.0;
// The half side is 100 units, so this leaves a margin of 4 around the ring.
constexpr double kOuterRadius = 96.0;
// With the default ring width the major ticks end at radius 76, so the tip stops 2 units short of
// them.
constexpr double kNeedleLength = 74.0;

const QColor kRingColor(0xCD, 0xCD, 0xCD);
const QColor kRingFillColor(0x1A, 0xBC, 0x9C);
const QColor kScaleColor(0x50, 0x50, 0x50);
const QColor kNeedleColor(0xE7, 0x4C, 0x3C);
const QColor kTextColor(0x30, 0x30, 0x30);

// Qt's arc angles run counter-clockwise from three o'clock.
double QtArcAngle(double dialAngle)
{
    // The subtraction also reverses the direction: dial angle 45, at the lower left, becomes 225,
    // and dial angle 180, at the top, becomes 90.
    return 270.0 - dialAngle;
}

// The point at radius on the dial angle (clockwise from six o'clock).
QPointF DialPoint(double dialAngle, double radius)
{
    const double rad = qDegreesToRadians(dialAngle);
    // The painter's y axis points down, so angle 0 gives (0, radius) at the bottom and 90 gives
    // (-radius, 0) on the left.
    return {-radius * std::sin(rad), radius * std::cos(rad)};
}

} // namespace

GaugePanel::GaugePanel(QWidget *parent) : QWidget(parent)
{
    // The dial does not cover the widget's corners, so Qt must go on filling the background before
    // each paint.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

GaugePanel::~GaugePanel() = default;

double GaugePanel::ValueAngle(double value, double minValue, double maxValue, int startAngle,
                              int endAngle)
{
    const double sweep = 360.0 - startAngle - endAngle;
    const double span = maxValue - minValue;
    if (!std::isfinite(value) || !std::isfinite(span) || span <= 0 || sweep <= 0)
        return startAngle;
    // For example, 50 in a range of 0 to 100 with both angles at 45 gives 0.5 of a 270 degree
    // sweep, hence 45 + 135 = 180, straight up.
    const double part = qBound(0.0, (value - minValue) / span, 1.0);
    return startAngle + part * sweep;
}

QSize GaugePanel::sizeHint() const
{
    return {200, 200};
}

QSize GaugePanel::minimumSizeHint() const
{
    return {60, 60};
}

void GaugePanel::setRange(double minValue, double maxValue)
{
    // Two finite limits can still be too far apart: -1e308 and 1e308 differ by more than a double
    // holds, and the infinite span would spoil the label values.
    if (!std::isfinite(minValue) || !std::isfinite(maxValue) || !(minValue < maxValue)
        || !std::isfinite(maxValue - minValue))
        return;
    m_minValue = minValue;
    m_maxValue = maxValue;
    update();
}

void GaugePanel::setValue(double value)
{
    if (!std::isfinite(value))
        return;
    m_value = value;
    update();
}

void GaugePanel::setPrecision(int precision)
{
    m_precision = qBound(0, precision, MAX_PRECISION);
    update();
}

void GaugePanel::setScalePrecision(int precision)
{
    m_scalePrecision = qBound(0, precision, MAX_PRECISION);
    update();
}

void GaugePanel::setScaleMajor(int count)
{
    m_scaleMajor = qBound(1, count, 100);
    update();
}

void GaugePanel::setScaleMinor(int count)
{
    m_scaleMinor = qBound(0, count, 100);
    update();
}

void GaugePanel::setStartAngle(int angle)
{
    // The check uses the end angle in force now, so the order of calls matters: with the end at
    // 45, a start of 320 is refused until the end has been lowered.
    if (angle < 0 || angle > 360 || 360 - angle - m_endAngle <= 0)
        return;
    m_startAngle = angle;
    update();
}

void GaugePanel::setEndAngle(int angle)
{
    if (angle < 0 || angle > 360 || 360 - m_startAngle - angle <= 0)
        return;
    m_endAngle = angle;
    update();
}

void GaugePanel::setRingWidth(int width)
{
    m_ringWidth = qBound(0, width, 50);
    update();
}

void GaugePanel::setText(const QString &text)
{
    m_text = text;
    update();
}

void GaugePanel::setUnit(const QString &unit)
{
    m_unit = unit;
    update();
}

void GaugePanel::paintEvent(QPaintEvent *)
{
    const int side = qMin(width(), height());
    if (side <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(width() / 2.0, height() / 2.0);
    // Scaling by the shorter side keeps the dial round. The needle is drawn last so that it lies
    // over the scale and the texts.
    painter.scale(side / kSide, side / kSide);
    DrawRing(painter);
    DrawScale(painter);
    DrawScaleLabels(painter);
    DrawTexts(painter);
    DrawNeedle(painter);
}

void GaugePanel::DrawRing(QPainter &painter)
{
    if (m_ringWidth <= 0)
        return;
    // A pen straddles its path, so the arc runs along the middle of the ring: width 10 gives
    // radius 91 and covers 86 to 96.
    const double radius = kOuterRadius - m_ringWidth / 2.0;
    const QRectF box(-radius, -radius, 2 * radius, 2 * radius);
    const double sweep = 360.0 - m_startAngle - m_endAngle;
    const double needle = ValueAngle(m_value, m_minValue, m_maxValue, m_startAngle, m_endAngle);
    painter.save();
    painter.setBrush(Qt::NoBrush);
    // Flat caps end the ring exactly at the scale's ends; Qt's default square cap would run past
    // them by half the width.
    painter.setPen(QPen(kRingColor, m_ringWidth, Qt::SolidLine, Qt::FlatCap));
    // drawArc takes sixteenths of a degree, and a negative span runs clockwise. The defaults give
    // a start of 3600 and a span of -4320.
    painter.drawArc(box, qRound(QtArcAngle(m_startAngle) * 16), qRound(-sweep * 16));
    painter.setPen(QPen(kRingFillColor, m_ringWidth, Qt::SolidLine, Qt::FlatCap));
    painter.drawArc(box, qRound(QtArcAngle(m_startAngle) * 16),
                    qRound(-(needle - m_startAngle) * 16));
    painter.restore();
}

void GaugePanel::DrawScale(QPainter &painter)
{
    const double outer = kOuterRadius - m_ringWidth - 2;
    // Each major interval holds its minor ticks plus one major tick: 10 and 10 give 110 steps,
    // with every 11th tick major. The count is at least 1, so the division below never meets zero.
    const int ticks = m_scaleMajor * (m_scaleMinor + 1);
    const double sweep = 360.0 - m_startAngle - m_endAngle;
    painter.save();
    for (int i = 0; i <= ticks; ++i) {
        const bool major = i % (m_scaleMinor + 1) == 0;
        const double angle = m_startAngle + sweep * i / ticks;
        painter.setPen(QPen(kScaleColor, major ? 1.5 : 0.8));
        painter.drawLine(DialPoint(angle, outer), DialPoint(angle, outer - (major ? 8 : 4)));
    }
    painter.restore();
}

void GaugePanel::DrawScaleLabels(QPainter &painter)
{
    const double radius = kOuterRadius - m_ringWidth - 20;
    const double sweep = 360.0 - m_startAngle - m_endAngle;
    painter.save();
    QFont font = painter.font();
    font.setPointSizeF(7);
    painter.setFont(font);
    painter.setPen(kScaleColor);
    for (int i = 0; i <= m_scaleMajor; ++i) {
        // A full circle would put the last label on the first.
        if (i == m_scaleMajor && sweep >= 360.0)
            break;
        const double value = m_minValue + (m_maxValue - m_minValue) * i / m_scaleMajor;
        const QPointF at = DialPoint(m_startAngle + sweep * i / m_scaleMajor, radius);
        // The box is centred on the point, so the text stays upright and balanced around its place
        // on the scale.
        const QRectF box(at.x() - 20, at.y() - 6, 40, 12);
        painter.drawText(box, Qt::AlignCenter, QString::number(value, 'f', m_scalePrecision));
    }
    painter.restore();
}

void GaugePanel::DrawNeedle(QPainter &painter)
{
    const double angle = ValueAngle(m_value, m_minValue, m_maxValue, m_startAngle, m_endAngle);
    painter.save();
    // The needle's path points straight down, which is dial angle 0, and a positive rotation is
    // clockwise on screen, so the dial angle applies unchanged.
    painter.rotate(angle);
    QPainterPath needle;
    needle.moveTo(-3, 0);
    needle.lineTo(0, kNeedleLength);
    needle.lineTo(3, 0);
    needle.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(kNeedleColor);
    painter.drawPath(needle);
    painter.drawEllipse(QPointF(0, 0), 6, 6);
    painter.restore();
}

void GaugePanel::DrawTexts(QPainter &painter)
{
    painter.save();
    painter.setPen(kTextColor);
    QFont font = painter.font();
    font.setPointSizeF(9);
    painter.setFont(font);
    painter.drawText(QRectF(-60, -45, 120, 16), Qt::AlignCenter, m_text);
    font.setPointSizeF(11);
    font.setBold(true);
    painter.setFont(font);
    // This prints the stored value without clamping: 150 on a range of 0 to 100 reads 150 while
    // the needle rests at the maximum.
    const QString value = QString::number(m_value, 'f', m_precision);
    painter.drawText(QRectF(-70, 28, 140, 18), Qt::AlignCenter,
                     m_unit.isEmpty() ? value : value + QLatin1Char(' ') + m_unit);
    painter.restore();
}
