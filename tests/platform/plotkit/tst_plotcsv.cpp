// The CSV form of curve data: what the writer produces, that the reader takes it back exactly,
// and what the reader refuses.
#include "cplotcsv.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>

namespace {

// Pairs keys with values by index over the length of keys, so values must be at least as long. The
// caller keeps the returned container alive.
QSharedPointer<QCPGraphDataContainer> Points(const QVector<double> &keys, const QVector<double> &values)
{
    auto data = QSharedPointer<QCPGraphDataContainer>::create();
    QVector<QCPGraphData> points;
    for (int i = 0; i < keys.size(); ++i)
        points.append(QCPGraphData(keys.at(i), values.at(i)));
    // The true says the points are already sorted by key, so the container does not sort them:
    // callers must pass ascending keys.
    data->set(points, true);
    return data;
}

// A failed write only logs a warning and returns whatever reached the buffer; the caller's
// comparison or parse is what then fails the test.
QByteArray WriteText(const QList<CPlotCsv::Column> &columns)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QString error;
    if (!CPlotCsv::Write(buffer, columns, error))
        qWarning() << error;
    return buffer.data();
}

// Bitwise equality, so that NaN equals NaN and -0 differs from 0.
bool SameDouble(double a, double b)
{
    // NaN compares unequal even to itself, so it is tested first; == takes 0.0 and -0.0 as equal,
    // so the sign bits are compared as well.
    return (std::isnan(a) && std::isnan(b)) || (a == b && std::signbit(a) == std::signbit(b));
}

} // namespace

class tst_PlotCsv : public QObject
{
    Q_OBJECT

private slots:
    void writesHeaderAndOneRowPerX();
    void roundTripKeepsEveryValue();
    void refuses_data();
    void refuses();
    void acceptsWhatSpreadsheetsAndEditorsLeave_data();
    void acceptsWhatSpreadsheetsAndEditorsLeave();
    void refusesTooManyCurves();
    void refusesTooLargeFileUnread();
};

void tst_PlotCsv::writesHeaderAndOneRowPerX()
{
    // The columns receive raw pointers from data(), so these shared pointers must stay in scope
    // until the text is written.
    const auto a = Points({1, 2, 3}, {10, 20, 30});
    const auto b = Points({2, 4}, {-1, 0.5});
    const QByteArray text = WriteText({{QStringLiteral("a"), a.data()}, {QStringLiteral("电机,速度"), b.data()}});
    // Rows are the union of both key sets in ascending order. X=2 is in both curves and fills both
    // cells, X=1 is only in the first and leaves the last cell empty, and X=4 leaves the middle
    // one empty. The name holding a comma is quoted.
    QCOMPARE(text,
             QByteArray("\xEF\xBB\xBF"
                        "X,a,\"电机,速度\"\r\n"
                        "1,10,\r\n"
                        "2,20,-1\r\n"
                        "3,30,\r\n"
                        "4,,0.5\r\n"));
}

void tst_PlotCsv::roundTripKeepsEveryValue()
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const QVector<double> keys{-1e-300, 0, 0.1, 1.0 / 3, 2, 1e17};
    // The NaN must come back as a point, unlike an empty cell, which means the curve has no point
    // at that X. 5e-324 rounds to the smallest denormal double.
    const QVector<double> values{nan, -0.0, inf, -inf, 123456789.123456789, 5e-324};
    const auto first = Points(keys, values);
    // These keys are two of the six in the first curve, so the other four rows hold an empty cell
    // here that must not turn into points.
    const auto second = Points({0.1, 1e17}, {1, 2});
    const auto empty = Points({}, {});
    const QList<CPlotCsv::Column> columns{{QStringLiteral("q\"uote"), first.data()},
                                          {QStringLiteral("second"), second.data()},
                                          {QStringLiteral("empty"), empty.data()}};
    QList<CPlotData> curves;
    QString error;
    QVERIFY2(CPlotCsv::Parse(WriteText(columns), curves, error), qPrintable(error));
    QCOMPARE(curves.size(), 3);
    QCOMPARE(curves.at(0).name, QStringLiteral("q\"uote"));
    QCOMPARE(curves.at(0).keys, keys);
    // Checked before the loop, which indexes the parsed values by the expected size.
    QCOMPARE(curves.at(0).values.size(), values.size());
    for (int i = 0; i < values.size(); ++i)
        QVERIFY2(SameDouble(curves.at(0).values.at(i), values.at(i)), qPrintable(QString::number(i)));
    QCOMPARE(curves.at(1).keys, (QVector<double>{0.1, 1e17}));
    QCOMPARE(curves.at(1).values, (QVector<double>{1, 2}));
    // A curve without points keeps its column and name, and returns as the third curve with no
    // keys.
    QVERIFY(curves.at(2).keys.isEmpty());
}

void tst_PlotCsv::refuses_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("message");

    QTest::newRow("empty file") << QByteArray() << "第1行";
    QTest::newRow("header of another program") << QByteArray("time,a\n1,2\n") << "第1行";
    QTest::newRow("no curve in the header") << QByteArray("X\n1\n") << "第1行";
    QTest::newRow("empty curve name") << QByteArray("X,a,\n1,2,3\n") << "第1行第3列: 曲线名为空";
    QTest::newRow("repeated curve name") << QByteArray("X,a,a\n1,2,3\n") << "曲线名重复: a";
    QTest::newRow("open quote in the header") << QByteArray("X,\"a\n1,2\n") << "第1行";
    QTest::newRow("quote inside a name") << QByteArray("X,a\"b\n1,2\n") << "第1行";
    QTest::newRow("too few cells") << QByteArray("X,a,b\n1,2\n") << "第2行: 列数(2)与表头的3列不符";
    QTest::newRow("too many cells") << QByteArray("X,a\n1,2\n2,3,4\n") << "第3行: 列数多于表头的2列";
    QTest::newRow("value is text") << QByteArray("X,a\n1,abc\n") << "第2行第2列: 不是数字";
    QTest::newRow("value with blanks") << QByteArray("X,a\n1, 2\n") << "第2行第2列: 不是数字";
    QTest::newRow("value with a plus sign") << QByteArray("X,a\n1,+2\n") << "第2行第2列: 不是数字";
    // The comma splits the line into 1 and 2;5, so the column count is right and the number check
    // has to refuse it.
    QTest::newRow("comma decimal") << QByteArray("X,a\n1,2;5\n") << "第2行第2列: 不是数字";
    QTest::newRow("empty X") << QByteArray("X,a\n,2\n") << "第2行第1列";
    QTest::newRow("NaN X") << QByteArray("X,a\nnan,2\n") << "第2行第1列";
    QTest::newRow("infinite X") << QByteArray("X,a\ninf,2\n") << "第2行第1列";
    QTest::newRow("X going back") << QByteArray("X,a\n2,1\n1,1\n") << "第3行: X小于上一行的X";
}

void tst_PlotCsv::refuses()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, message);

    QList<CPlotData> curves;
    QString error;
    QVERIFY(!CPlotCsv::Parse(text, curves, error));
    QVERIFY2(error.contains(message), qPrintable(error));
    QVERIFY(curves.isEmpty());
}

void tst_PlotCsv::acceptsWhatSpreadsheetsAndEditorsLeave_data()
{
    QTest::addColumn<QByteArray>("text");

    QTest::newRow("LF only, no byte-order mark") << QByteArray("X,a\n1,2\n2,3\n");
    QTest::newRow("CR LF and a byte-order mark") << QByteArray("\xEF\xBB\xBFX,a\r\n1,2\r\n2,3\r\n");
    QTest::newRow("no line break at the end") << QByteArray("X,a\n1,2\n2,3");
    QTest::newRow("blank lines") << QByteArray("X,a\n\n1,2\n\r\n2,3\n\n");
    QTest::newRow("exponent form") << QByteArray("X,a\n1.0E+00,2.00E+00\n2,3\n");
}

// Every row spells the same two points, (1,2) and (2,3), so one set of expectations serves them
// all.
void tst_PlotCsv::acceptsWhatSpreadsheetsAndEditorsLeave()
{
    QFETCH(QByteArray, text);
    QList<CPlotData> curves;
    QString error;
    QVERIFY2(CPlotCsv::Parse(text, curves, error), qPrintable(error));
    QCOMPARE(curves.size(), 1);
    QCOMPARE(curves.at(0).keys, (QVector<double>{1, 2}));
    QCOMPARE(curves.at(0).values, (QVector<double>{2, 3}));
}

void tst_PlotCsv::refusesTooManyCurves()
{
    QByteArray text("X");
    // The <= yields kMaxCurves + 1 names, one above the limit, all different so that the
    // repeated-name check cannot be the cause.
    for (int i = 0; i <= CPlotCsv::kMaxCurves; ++i)
        text += ",c" + QByteArray::number(i);
    QList<CPlotData> curves;
    QString error;
    QVERIFY(!CPlotCsv::Parse(text + "\n", curves, error));
    QVERIFY2(error.contains(QString::number(CPlotCsv::kMaxCurves)), qPrintable(error));
}

void tst_PlotCsv::refusesTooLargeFileUnread()
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("big.csv")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The file begins as valid CSV, so the size is the reason to refuse it.
    file.write("X,a\n1,2\n");
    QVERIFY(file.resize(CPlotCsv::kMaxFileBytes + 1)); // sparse: nothing is written
    file.close();
    QList<CPlotData> curves;
    QString error;
    QVERIFY(!CPlotCsv::ReadFile(file.fileName(), curves, error));
    QVERIFY2(error.contains(QString::number(CPlotCsv::kMaxFileBytes)), qPrintable(error));
}

QTEST_APPLESS_MAIN(tst_PlotCsv)
#include "tst_plotcsv.moc"
