// The gauge kit: where the needle points for a value, what the dial and the switch refuse,
// and that the painted needle and switch follow their state.
#include "gaugepanel.h"
#include "imageswitch.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QtMath>

#include <cmath>
#include <limits>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// render() paints a widget that was never shown. The white ground makes the result independent of
// what the widget leaves unpainted, and white does not count as needle red.
QImage Render(QWidget &widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    widget.render(&image);
    return image;
}

// The colour at radius (in units of a 200-unit dial) on the dial angle, for a square widget.
QColor DialPixel(const QImage &image, double angle, double radius)
{
    // Dial angles start straight down and grow clockwise: 90 is left, 180 up, 270 right. For a
    // 300-pixel image the scale is 1.5, so angle 180 at radius 55 lies at x = 150 and y = 150 -
    // 82.5 = 67.5 before rounding.
    const double scale = image.width() / 200.0;
    const double rad = qDegreesToRadians(angle);
    const QPoint at(qRound(image.width() / 2.0 - radius * scale * std::sin(rad)),
                    qRound(image.height() / 2.0 + radius * scale * std::cos(rad)));
    return image.pixelColor(at);
}

// The limits leave room for shading and smoothed edges. White and greys fail, since their green
// and blue are as high as their red.
bool IsNeedleRed(const QColor &color)
{
    return color.red() > 180 && color.green() < 120 && color.blue() < 120;
}

} // namespace

// Checks the gauge kit in two steps: ValueAngle() is compared with numbers worked out by hand,
// then serves as the reference for where the painted needle must be. The tests share no fixture;
// those that need a widget build their own and render it off screen. Bad input is covered in three
// forms: refused with the old state kept, clamped to a limit, or shown at the start angle.
class tst_GaugeKit : public QObject
{
    Q_OBJECT

private slots:
    void valueAngle_data();
    void valueAngle();
    void dialKeepsWhatItCannotShow();
    void valueIsKeptAsSet();
    void needleIsPaintedAtItsAngle_data();
    void needleIsPaintedAtItsAngle();
    void switchTogglesOnLeftClick();
    void switchStylesAndPainting();
};

// The regular rows follow start + (value - min) / (max - min) * (360 - start - end). A quarter of
// the range at 45 and 45 gives 45 + 0.25 * 270 = 112.5. Values outside the range stop at its ends.
void tst_GaugeKit::valueAngle_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("minValue");
    QTest::addColumn<double>("maxValue");
    QTest::addColumn<int>("startAngle");
    QTest::addColumn<int>("endAngle");
    QTest::addColumn<double>("angle");

    QTest::newRow("minimum at the start") << 0.0 << 0.0 << 100.0 << 45 << 45 << 45.0;
    QTest::newRow("middle straight up") << 50.0 << 0.0 << 100.0 << 45 << 45 << 180.0;
    QTest::newRow("maximum at the end") << 100.0 << 0.0 << 100.0 << 45 << 45 << 315.0;
    QTest::newRow("a quarter") << 25.0 << 0.0 << 100.0 << 45 << 45 << 112.5;
    QTest::newRow("below the range stops") << -5.0 << 0.0 << 100.0 << 45 << 45 << 45.0;
    QTest::newRow("above the range stops") << 1e9 << 0.0 << 100.0 << 45 << 45 << 315.0;
    // -5 is a quarter of the way from -10 to 10 and the sweep is 360 - 60 - 60 = 240, so 60 + 60 =
    // 120.
    QTest::newRow("negative range") << -5.0 << -10.0 << 10.0 << 60 << 60 << 120.0;
    QTest::newRow("uneven angles") << 1.0 << 0.0 << 2.0 << 0 << 90 << 135.0;
    QTest::newRow("full circle") << 0.75 << 0.0 << 1.0 << 0 << 0 << 270.0;
    QTest::newRow("NaN value") << kNaN << 0.0 << 100.0 << 45 << 45 << 45.0;
    // Infinity goes to the start angle like NaN, unlike the large finite 1e9 above, which stops at
    // the end.
    QTest::newRow("infinite value") << kInf << 0.0 << 100.0 << 45 << 45 << 45.0;
    QTest::newRow("empty range") << 3.0 << 3.0 << 3.0 << 45 << 45 << 45.0;
    QTest::newRow("reversed range") << 3.0 << 10.0 << 0.0 << 45 << 45 << 45.0;
    // Both limits are finite, but their difference of 2e308 overflows to infinity, so it counts as
    // no usable range.
    QTest::newRow("range too wide for a double") << 0.0 << -1e308 << 1e308 << 45 << 45 << 45.0;
    QTest::newRow("no sweep") << 50.0 << 0.0 << 100.0 << 180 << 180 << 180.0;
    // The sweep would be 360 - 200 - 200 = -40 and the plain formula would give 180; the needle
    // stays at the start angle instead.
    QTest::newRow("negative sweep") << 50.0 << 0.0 << 100.0 << 200 << 200 << 200.0;
}

void tst_GaugeKit::valueAngle()
{
    QFETCH(double, value);
    QFETCH(double, minValue);
    QFETCH(double, maxValue);
    QFETCH(int, startAngle);
    QFETCH(int, endAngle);
    QFETCH(double, angle);
    QCOMPARE(GaugePanel::ValueAngle(value, minValue, maxValue, startAngle, endAngle), angle);
}

void tst_GaugeKit::dialKeepsWhatItCannotShow()
{
    GaugePanel gauge;
    gauge.setRange(-10, 10);
    // In turn an empty, a reversed, a NaN, an infinite and an overflowing range. After each one
    // both old limits must stand, so a half-applied range fails as well.
    for (const auto &range : QList<QPair<double, double>>{
             {5, 5}, {10, -10}, {kNaN, 1}, {0, kInf}, {-1e308, 1e308}}) {
        gauge.setRange(range.first, range.second);
        QCOMPARE(gauge.getMinValue(), -10.0);
        QCOMPARE(gauge.getMaxValue(), 10.0);
    }

    gauge.setStartAngle(30);
    gauge.setEndAngle(60);
    QCOMPARE(gauge.getStartAngle(), 30);
    QCOMPARE(gauge.getEndAngle(), 60);
    gauge.setStartAngle(300); // 360 - 300 - 60 = 0
    gauge.setEndAngle(330);   // 360 - 30 - 330 = 0
    // Angles outside 0 to 360 are refused too, and a refused setter leaves both angles alone.
    gauge.setStartAngle(-1);
    gauge.setEndAngle(361);
    QCOMPARE(gauge.getStartAngle(), 30);
    QCOMPARE(gauge.getEndAngle(), 60);
    // Both steps widen the sweep, first to 360 - 30 - 0 = 330 and then to the full circle, so
    // neither is refused on the way.
    gauge.setEndAngle(0);
    gauge.setStartAngle(0);
    QCOMPARE(360 - gauge.getStartAngle() - gauge.getEndAngle(), 360);

    gauge.setPrecision(2);
    QCOMPARE(gauge.getPrecision(), 2);
    // Precision is clamped and not refused: 40 becomes the maximum, and -3 below becomes 0.
    gauge.setPrecision(40);
    QCOMPARE(gauge.getPrecision(), GaugePanel::MAX_PRECISION);
    gauge.setScalePrecision(-3);
    QCOMPARE(gauge.getScalePrecision(), 0);
}

// The range limits where the needle points, not what is stored: 12.345678 on a 0 to 10 dial comes
// back unclamped and unrounded. NaN and infinity are ignored, so the last finite value stays.
void tst_GaugeKit::valueIsKeptAsSet()
{
    GaugePanel gauge;
    gauge.setRange(0, 10);
    gauge.setValue(12.345678);
    QCOMPARE(gauge.getValue(), 12.345678);
    gauge.setValue(-3);
    QCOMPARE(gauge.getValue(), -3.0);
    gauge.setValue(kNaN);
    gauge.setValue(-kInf);
    QCOMPARE(gauge.getValue(), -3.0);
}

void tst_GaugeKit::needleIsPaintedAtItsAngle_data()
{
    QTest::addColumn<double>("value");
    QTest::newRow("minimum") << 0.0;
    QTest::newRow("middle") << 50.0;
    QTest::newRow("three quarters") << 75.0;
    // The needle must stop at the end of the scale, at 315 degrees.
    QTest::newRow("beyond the maximum") << 130.0;
}

void tst_GaugeKit::needleIsPaintedAtItsAngle()
{
    QFETCH(double, value);
    GaugePanel gauge;
    // Square, because DialPixel() takes its scale from the width alone.
    gauge.resize(300, 300);
    gauge.setRange(0, 100);
    gauge.setValue(value);
    const QImage image = Render(gauge);
    // The angles are not set on this gauge, so the 45 and 45 here must match its defaults. For 75
    // this gives 45 + 0.75 * 270 = 247.5.
    const double angle = GaugePanel::ValueAngle(value, 0, 100, 45, 45);
    QVERIFY2(IsNeedleRed(DialPixel(image, angle, 55)), qPrintable(QString::number(angle)));
    // Half a turn away there is no needle.
    QVERIFY(!IsNeedleRed(DialPixel(image, angle + 180, 55)));
}

void tst_GaugeKit::switchTogglesOnLeftClick()
{
    ImageSwitch button;
    // Nothing lays the button out here, so it gets a size of its own; mouseClick() aims at the
    // centre of the widget.
    button.resize(button.sizeHint());
    QSignalSpy toggled(&button, &ImageSwitch::checkedChanged);
    QTest::mouseClick(&button, Qt::LeftButton);
    QVERIFY(button.getChecked());
    QTest::mouseClick(&button, Qt::RightButton);
    QVERIFY(button.getChecked());
    QTest::mouseClick(&button, Qt::LeftButton);
    QVERIFY(!button.getChecked());
    // Two left clicks, two signals: the right click between them must not have emitted one.
    QCOMPARE(toggled.size(), 2);
    QCOMPARE(toggled.at(0).at(0).toBool(), true);
    QCOMPARE(toggled.at(1).at(0).toBool(), false);

    // Set by the program: no signal.
    button.setChecked(true);
    QVERIFY(button.getChecked());
    QCOMPARE(toggled.size(), 2);
}

void tst_GaugeKit::switchStylesAndPainting()
{
    ImageSwitch button;
    QCOMPARE(button.getButtonStyle(), ImageSwitch::ButtonStyle_2);
    button.setButtonStyle(ImageSwitch::ButtonStyle(2));
    QCOMPARE(button.getButtonStyle(), ImageSwitch::ButtonStyle_3);
    // 7 is no style, so the one set before stays.
    button.setButtonStyle(ImageSwitch::ButtonStyle(7));
    QCOMPARE(button.getButtonStyle(), ImageSwitch::ButtonStyle_3);

    for (int style = 0; style <= 2; ++style) {
        button.setButtonStyle(ImageSwitch::ButtonStyle(style));
        // The hint is read again for each style before painting.
        button.resize(button.sizeHint());
        button.setChecked(false);
        const QImage off = Render(button);
        button.setChecked(true);
        const QImage on = Render(button);
        QVERIFY2(off != on, qPrintable(QString::number(style)));
    }
    // The sliding toggle's knob moves to the side of its state.
    button.resize(90, 48);
    const QPoint left(20, 24);
    const QPoint right(70, 24);
    button.setChecked(true);
    QImage image = Render(button);
    QCOMPARE(image.pixelColor(right), QColor(Qt::white));
    // Render() starts from white, so without this check a switch that painted nothing would pass
    // the one above.
    QVERIFY(image.pixelColor(left) != QColor(Qt::white));
    button.setChecked(false);
    image = Render(button);
    QCOMPARE(image.pixelColor(left), QColor(Qt::white));
}

// Widgets need a QApplication, hence not the guiless main.
QTEST_MAIN(tst_GaugeKit)
#include "tst_gaugekit.moc"
