// The record's fields that the GUI changes while worker threads read them.
#include "showtype.h"
#include "vardef.h"

#include <QTest>

#include <atomic>
#include <functional>
#include <future>
#include <thread>

namespace {

// Runs the two bodies on two threads released together by one start signal.
void RunTogether(const std::function<void()> &a, const std::function<void()> &b)
{
    std::promise<void> start;
    std::shared_future<void> started = start.get_future().share();
    std::thread ta([started, &a] {
        started.wait();
        a();
    });
    std::thread tb([started, &b] {
        started.wait();
        b();
    });
    start.set_value();
    // Both joins come before the return: the threads hold a and b by reference, and the caller
    // reads its plain variables afterwards without a lock.
    ta.join();
    tb.join();
}

const int kRounds = 20000;

} // namespace

class tst_VarDefThreads : public QObject
{
    Q_OBJECT

private slots:
    void formulaChangedWhileApplied();
    void pointerChainChangedWhileRead();
    void samplesAppendedWhileSwapped();
    void displayTypeSetWhileRead();
};

void tst_VarDefThreads::formulaChangedWhileApplied()
{
    VarDef v;
    v.SetFormula(QStringLiteral("x*2"));
    // Mismatches are counted here and compared after the join, since a QCOMPARE inside a worker's
    // body would return from that lambda alone.
    std::atomic<int> wrong{0};
    RunTogether(
        [&v] {
            for (int i = 0; i < kRounds; ++i)
                v.SetFormula(i % 2 ? QStringLiteral("x*2") : QStringLiteral("x+1+0*x"));
        },
        [&v, &wrong] {
            for (int i = 0; i < kRounds; ++i) {
                const double r = v.ApplyFormula(3, true);
                // With x = 3 the formulas give 3*2 = 6 and 3+1+0*3 = 4, so another result would
                // mean a half-changed formula.
                if (r != 6.0 && r != 4.0)
                    wrong.fetch_add(1);
            }
        });
    QCOMPARE(wrong.load(), 0);
    // One count for each ApplyFormula call is expected, 20000 in all, whatever the SetFormula
    // calls beside them do.
    QCOMPARE(v.count, kRounds);
}

void tst_VarDefThreads::pointerChainChangedWhileRead()
{
    VarDef v;
    const QList<quint32> longChain{1, 2, 3, 4, 5, 6, 7, 8};
    const QList<quint32> shortChain{9};
    // Set before the threads start, so that IsPtr() and the chain checks can hold even if the
    // reader runs first.
    v.SetPtrOffsets(shortChain);
    std::atomic<int> wrong{0};
    RunTogether(
        [&] {
            for (int i = 0; i < kRounds; ++i) {
                if (i % 3 == 0)
                    v.SetPtrOffsetsText(QStringLiteral("1,2,3,4,5,6,7,8"));
                else
                    v.SetPtrOffsets(i % 2 ? longChain : shortChain);
            }
        },
        [&] {
            for (int i = 0; i < kRounds; ++i) {
                const QList<quint32> chain = v.PtrOffsets();
                if (chain != longChain && chain != shortChain)
                    wrong.fetch_add(1);
                // A separate call may already see the other chain, so its value, 8 or 9, is not
                // compared with the copy above.
                const quint32 last = v.PtrOffset();
                if (last != 8 && last != 9)
                    wrong.fetch_add(1);
                if (!v.IsPtr())
                    wrong.fetch_add(1);
            }
        });
    QCOMPARE(wrong.load(), 0);
}

void tst_VarDefThreads::samplesAppendedWhileSwapped()
{
    VarDef v;
    const int total = 50000;
    QList<QByteArray> collected;
    std::atomic<bool> producing{true};
    RunTogether(
        [&] {
            for (int i = 0; i < total; ++i)
                v.AppendSample(QByteArray::number(i));
            producing = false;
        },
        [&] {
            for (;;) {
                // Read before the swap: once producing is false all samples are in, so this swap
                // takes the rest. If it were read after the swap, samples appended in between
                // could be left behind.
                const bool last = !producing.load();
                QList<QByteArray> batch;
                v.SwapHistory(batch);
                collected += batch;
                if (last)
                    break;
            }
        });
    QCOMPARE(v.DroppedSamples(), quint64(0));
    QCOMPARE(collected.size(), total);
    // Entry i must hold the text of i, so a lost sample and a repeated one cannot hide behind the
    // right size, nor can a changed order.
    for (int i = 0; i < total; ++i)
        QCOMPARE(collected.at(i), QByteArray::number(i));
}


// The analysis sets an RTT text channel's display type while the GUI reads it: every read
// sees one whole text.
void tst_VarDefThreads::displayTypeSetWhileRead()
{
    VarDef v;
    const QString ascii = ShowTypeCnName(SHOW_ASCII);
    const QString hex = ShowTypeCnName(SHOW_HEX);
    std::atomic<int> wrong{0};
    RunTogether(
        [&v] {
            for (int i = 0; i < kRounds; ++i)
                v.SetShowTypeIndex(i % 2 ? SHOW_ASCII : SHOW_HEX);
        },
        [&v, &wrong, &ascii, &hex] {
            for (int i = 0; i < kRounds; ++i) {
                const QString text = v.ShowTypeText();
                // Empty is allowed, as the reader may come before the first SetShowTypeIndex call.
                if (!text.isEmpty() && text != ascii && text != hex)
                    wrong.fetch_add(1);
            }
        });
    QCOMPARE(wrong.load(), 0);
    // The last round is i = 19999, which is odd, so SHOW_ASCII was set last.
    QCOMPARE(v.ShowTypeText(), ascii);
    QCOMPARE(v.showTypeIndex.load(), int(SHOW_ASCII));
}

QTEST_GUILESS_MAIN(tst_VarDefThreads)
#include "tst_vardef_threads.moc"
