#pragma once

#include <QString>
#include <QWidget>

// A round dial: a coloured ring over the scale's arc, major and minor ticks with their
// labels, a needle, the title above the centre and the value with its unit below it.
//
// Angles are in degrees, measured clockwise from straight down (six o'clock): the scale
// begins startAngle degrees left of the bottom and ends endAngle degrees right of it, so it
// sweeps 360 - startAngle - endAngle degrees clockwise over the top. The minimum lies at the
// start, the maximum at the end.
//
// The stored value is what setValue set, also outside the range (the needle stops at the
// ends). Setters refuse what the dial cannot show (a non-finite number, an empty range, a
// sweep of 0 degrees or less) and keep the previous setting. GUI thread only.
class GaugePanel : public QWidget
{
    Q_OBJECT

public:
    static constexpr int MAX_PRECISION = 6;

    explicit GaugePanel(QWidget *parent = nullptr);
    ~GaugePanel() override;

    // The needle's angle for value: startAngle at or below the minimum (and for a value or
    // range that is not finite, or an empty range), the end of the sweep at or above the
    // maximum, linear between.
    static double ValueAngle(double value, double minValue, double maxValue, int startAngle,
                             int endAngle);

    double getMinValue() const { return m_minValue; }
    double getMaxValue() const { return m_maxValue; }
    double getValue() const { return m_value; }
    int getPrecision() const { return m_precision; }
    int getScalePrecision() const { return m_scalePrecision; }
    int getScaleMajor() const { return m_scaleMajor; }
    int getScaleMinor() const { return m_scaleMinor; }
    int getStartAngle() const { return m_startAngle; }
    int getEndAngle() const { return m_endAngle; }
    int getRingWidth() const { return m_ringWidth; }
    QString getText() const { return m_text; }
    QString getUnit() const { return m_unit; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

public slots:
    // Refused unless both are finite and minValue < maxValue.
    void setRange(double minValue, double maxValue);
    // Refused when not finite.
    void setValue(double value);
    // Digits after the point of the value text and of the scale labels, limited to
    // 0..MAX_PRECISION.
    void setPrecision(int precision);
    void setScalePrecision(int precision);
    // Major intervals of the scale (1..100) and minor ticks per major interval (0..100).
    void setScaleMajor(int count);
    void setScaleMinor(int count);
    // Each 0..360; refused when the sweep would be 0 or less.
    void setStartAngle(int angle);
    void setEndAngle(int angle);
    // The ring's width in units of a 200-unit dial, 0..50.
    void setRingWidth(int width);
    void setText(const QString &text);
    void setUnit(const QString &unit);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void DrawRing(QPainter &painter);
    void DrawScale(QPainter &painter);
    void DrawScaleLabels(QPainter &painter);
    void DrawNeedle(QPainter &painter);
    void DrawTexts(QPainter &painter);

    double m_minValue = 0.0;
    double m_maxValue = 100.0;
    double m_value = 0.0;
    int m_precision = 0;
    int m_scalePrecision = 0;
    int m_scaleMajor = 10;
    int m_scaleMinor = 10;
    int m_startAngle = 45;
    int m_endAngle = 45;
    int m_ringWidth = 10;
    QString m_text;
    QString m_unit;
};
