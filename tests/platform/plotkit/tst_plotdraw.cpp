// Dense curves are drawn through shortcuts (image buffers written row by row, the axes'
// mapping read once per frame). Each case renders the same plot with and without them and
// asks for the same pixels, while the window scrolls. Dense bars, drawn one rectangle per pixel
// column, must cover what QCustomPlot's bar-by-bar drawing covers.
#include "cplotbars.h"
#include "cplotkit.h"

#include <QTest>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

double Noise(quint32 i)
{
    i *= 2654435761u;
    i ^= i >> 13;
    return double(i % 1000) / 10.0;
}

QImage Render(CPlotKit &plot, bool plain)
{
    CPlotGraph::SetPlainDrawing(plain);
    plot.replot(QCustomPlot::rpImmediateRefresh);
    QImage image = plot.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    CPlotGraph::SetPlainDrawing(false);
    return image;
}

// The first pixel that differs, for the failure message.
QString FirstDifference(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return QStringLiteral("sizes differ");
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return QStringLiteral("at %1,%2: %3 against %4")
                    .arg(x)
                    .arg(y)
                    .arg(a.pixel(x, y), 8, 16)
                    .arg(b.pixel(x, y), 8, 16);
    return QString();
}

} // namespace

class tst_PlotDraw : public QObject
{
    Q_OBJECT

private slots:
    void sameImageAsPlainDrawing_data();
    void sameImageAsPlainDrawing();
    void denseBarsCoverWhatEachBarCovers_data();
    void denseBarsCoverWhatEachBarCovers();
};

void tst_PlotDraw::sameImageAsPlainDrawing_data()
{
    QTest::addColumn<QString>("shape");
    QTest::addColumn<int>("points");
    QTest::addColumn<QColor>("color");
    QTest::addColumn<int>("penWidth");
    QTest::addColumn<bool>("logValues");
    QTest::newRow("noise, four curves") << "noise" << 60000 << QColor() << 1 << false;
    QTest::newRow("very dense, ranges from the block index") << "gaps" << 400000 << QColor() << 1 << false;
    QTest::newRow("gaps, spikes, infinities") << "gaps" << 60000 << QColor() << 1 << false;
    QTest::newRow("steps between columns") << "steps" << 3000 << QColor() << 1 << false;
    QTest::newRow("wide pen") << "noise" << 60000 << QColor() << 3 << false;
    QTest::newRow("colour given as HSV") << "noise" << 60000 << QColor::fromHsvF(0.3, 0.7, 0.61) << 1 << false;
    QTest::newRow("translucent pen") << "noise" << 60000 << QColor(200, 30, 30, 120) << 1 << false;
    QTest::newRow("logarithmic values") << "noise" << 60000 << QColor() << 1 << true;
    QTest::newRow("sparse, drawn point by point") << "noise" << 300 << QColor() << 1 << false;
}

void tst_PlotDraw::sameImageAsPlainDrawing()
{
    QFETCH(QString, shape);
    QFETCH(int, points);
    QFETCH(QColor, color);
    QFETCH(int, penWidth);
    QFETCH(bool, logValues);

    CPlotKit plot;
    plot.resize(700, 420);
    plot.AddSub();
    const int curves = 4;
    for (int c = 0; c < curves; ++c) {
        CPlotGraph *graph = plot.AddGraph(QStringLiteral("v%1").arg(c), QString(), c % 2,
                                          color.isValid() ? color.name(QColor::HexArgb) : QString(), c / 2);
        QPen pen = graph->pen();
        if (color.isValid())
            pen.setColor(color);
        pen.setWidth(penWidth);
        graph->setPen(pen);
    }
    auto value = [&](int c, int i) -> double {
        const double base = 50.0 * std::sin(i / (300.0 + 70 * c)) + 40 * c + 200 + Noise(quint32(i * 7 + c));
        if (shape == QLatin1String("gaps")) {
            if (i % 9000 > 8000)
                return kNaN;
            if (i % 7777 == 5)
                return c % 2 ? kInf : -kInf;
            if (i % 5003 == 11)
                return base * 40;
        } else if (shape == QLatin1String("steps")) {
            return (i / 37) % 2 ? 400 : 100 + c;
        }
        return base;
    };
    for (int c = 0; c < curves; ++c) {
        QVector<double> values(points);
        for (int i = 0; i < points; ++i)
            values[i] = value(c, i);
        plot.GraphAt(c)->AppendSamples(values, -1, 1);
    }
    for (int s = 0; s < plot.GetSubCount(); ++s) {
        for (QCPAxis *axis : plot.axisRect(s)->axes(QCPAxis::atLeft | QCPAxis::atRight)) {
            if (logValues) {
                axis->setScaleType(QCPAxis::stLogarithmic);
                axis->setRange(50, 2000);
            } else {
                axis->setRange(150, 520);
            }
        }
    }
    plot.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plot));

    // The window slides over the curve by odd steps, so the columns fall on other points each
    // time; new points arrive at the right, and from the third step on the oldest go.
    const double window = points * 0.8;
    int produced = points;
    for (int step = 0; step < 5; ++step) {
        const double last = plot.GraphAt(0)->LastKey();
        plot.SetKeyRange(last - window + 0.37 * step, last + 0.37 * step);
        const QImage fast = Render(plot, false);
        const QImage plain = Render(plot, true);
        QVERIFY2(fast == plain, qPrintable(QStringLiteral("step %1: %2").arg(step).arg(FirstDifference(fast, plain))));
        for (int c = 0; c < curves; ++c) {
            QVector<double> values(points / 97 + 1);
            for (int i = 0; i < values.size(); ++i)
                values[i] = value(c, produced + i);
            CPlotGraph *graph = plot.GraphAt(c);
            graph->AppendSamples(values, graph->LastKey(), 1);
            if (step >= 2)
                graph->DropOldest(values.size() + c);
        }
        produced += points / 97 + 1;
    }
}

void tst_PlotDraw::denseBarsCoverWhatEachBarCovers_data()
{
    QTest::addColumn<int>("bars");
    QTest::addColumn<double>("lower");
    QTest::addColumn<double>("upper");
    QTest::addColumn<double>("offset"); // added to every bar's value

    QTest::newRow("spectrum, all in view") << 60000 << 0.0 << 600.0 << 0.0;
    QTest::newRow("bars on both sides of the base line") << 60000 << -300.0 << 300.0 << -150.0;
    QTest::newRow("taller than the view, clipped") << 60000 << 50.0 << 200.0 << 0.0;
    QTest::newRow("decibels, all below the base line") << 60000 << -400.0 << -20.0 << -420.0;
    QTest::newRow("about two bars a column") << 1100 << 0.0 << 600.0 << 0.0;
    QTest::newRow("many bars, the columns shared out to workers") << 150000 << 0.0 << 600.0 << 0.0;
}

void tst_PlotDraw::denseBarsCoverWhatEachBarCovers()
{
    QFETCH(int, bars);
    QFETCH(double, lower);
    QFETCH(double, upper);
    QFETCH(double, offset);

    // The bars of the FFT dialog: outline and translucent fill of one colour, 0.8 of a bin wide.
    QVector<double> keys(bars);
    QVector<double> values(bars);
    for (int i = 0; i < bars; ++i) {
        keys[i] = i * 0.5;
        values[i] = offset + 300.0 * std::exp(-std::abs(i - bars / 3) / (bars / 40.0)) + Noise(quint32(i));
    }
    values[bars / 2] = offset + 550.0; // a lone tall bar
    auto render = [&](bool dense) {
        QCustomPlot plot;
        plot.resize(500, 300);
        for (QCPAxis *axis : plot.axisRect()->axes()) {
            axis->grid()->setVisible(false);
            axis->setTicks(false);
            axis->setBasePen(Qt::NoPen);
        }
        QCPBars *plottable = dense ? new CPlotBars(plot.xAxis, plot.yAxis) : new QCPBars(plot.xAxis, plot.yAxis);
        const QColor colour(0, 114, 189);
        QColor fill = colour;
        fill.setAlpha(120);
        plottable->setPen(QPen(colour));
        plottable->setBrush(fill);
        plottable->setWidthType(QCPBars::wtPlotCoords);
        plottable->setWidth(0.4);
        plottable->setData(keys, values, true);
        plot.xAxis->setRange(-1, keys.last() + 1);
        plot.yAxis->setRange(lower, upper);
        plot.show();
        if (!QTest::qWaitForWindowExposed(&plot))
            return qMakePair(QImage(), QRect());
        plot.replot(QCustomPlot::rpImmediateRefresh);
        return qMakePair(plot.grab().toImage().convertToFormat(QImage::Format_ARGB32), plot.axisRect()->rect());
    };
    const auto dense = render(true);
    const auto plain = render(false);
    const QRect area = dense.second;
    QVERIFY(!dense.first.isNull() && !plain.first.isNull());
    QCOMPARE(plain.second, area);

    // Per pixel column the first and last row drawn on (-1 for none). A bar narrower than a
    // pixel drawn by itself lands, rounded and outlined, up to two columns right of the column
    // its key falls in, and a row beyond its ends; so each drawing's extent in a column must
    // lie within the other's extents over that column and two on each side, give or take a row.
    const QRgb background = qRgb(255, 255, 255);
    auto extent = [&](const QImage &image, int x) {
        int top = -1;
        int bottom = -1;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            if (image.pixel(x, y) != background) {
                top = top < 0 ? y : top;
                bottom = y;
            }
        }
        return qMakePair(top, bottom);
    };
    auto within = [&](const QImage &image, const QImage &other, int x) {
        const auto own = extent(image, x);
        if (own.first < 0)
            return true;
        int top = INT_MAX;
        int bottom = -1;
        for (int near = x - 2; near <= x + 2; ++near) {
            const auto span = extent(other, near);
            if (span.first >= 0) {
                top = std::min(top, span.first);
                bottom = std::max(bottom, span.second);
            }
        }
        return bottom >= 0 && own.first >= top - 1 && own.second <= bottom + 1;
    };
    int drawnColumns = 0;
    for (int x = area.left() + 1; x < area.right(); ++x) {
        drawnColumns += extent(dense.first, x).first >= 0 ? 1 : 0;
        QVERIFY2(within(dense.first, plain.first, x) && within(plain.first, dense.first, x),
                 qPrintable(QStringLiteral("column %1: rows %2 .. %3 against %4 .. %5")
                                .arg(x)
                                .arg(extent(dense.first, x).first)
                                .arg(extent(dense.first, x).second)
                                .arg(extent(plain.first, x).first)
                                .arg(extent(plain.first, x).second)));
    }
    QVERIFY(drawnColumns > area.width() * 3 / 4);
}

QTEST_MAIN(tst_PlotDraw)
#include "tst_plotdraw.moc"
