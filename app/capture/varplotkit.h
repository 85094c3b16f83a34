#pragma once

#include "curveinfo.h"

#include <cplotkit.h>
#include <varsamples.h>

#include <QMap>
#include <QPoint>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

class QMenu;
class QMimeData;

// The live plot of the curve window and the RTT data window: curves keyed by variable name
// that grow by the analysed batches of the engine. X is the sample index (GraphParam xTag 0)
// or the time in seconds at one X step per sample (xTag 1); the reference-value filter holds a
// curve's new samples back until its reference curve has points at the same indexes and
// repeats the previous value where the reference does not match; the X axis follows the newest
// point (timer scroll) or a trigger crossing. It accepts variable drags (VarDragText) and CSV
// file drops, and offers the curve and plot context menus through the prompter.
//
// Memory: a curve holds at most about 1.1 x GlobalParams maxPoint x 10000 points (the oldest
// are dropped in batches); the values a filtered curve holds back while its reference lags are
// bounded by PendingCap, the oldest going first, counted in DroppedPendingValues.
//
// GUI thread only.
class VarPlotKit : public CPlotKit
{
    Q_OBJECT

public:
    // Held-back values of a filtered curve: at least this many (one batch can carry the
    // engine's whole history of a variable), else the visible point count times the factor,
    // never more than the curve's point limit.
    static constexpr int kPendingFloor = 65536;
    static constexpr int kPendingFactor = 4;

    explicit VarPlotKit(QWidget *parent = nullptr);
    ~VarPlotKit() override;

    unsigned GetSampleInterval() const { return m_sampleInterval; }
    void SetSampleInterval(unsigned ms) { m_sampleInterval = ms; }
    // Seconds between two samples in time mode. A step that is not a finite number above 0
    // (an RTT frequency of 0, an interval of 0) is refused and the step stays as it was.
    double GetXStep() const { return m_xStep; }
    bool SetXStep(double seconds);
    unsigned GetSampleDiv() const { return m_sampleDiv; }
    // 0 is stored as 1.
    void SetSampleDiv(unsigned div);
    bool IsFullRescalePending() const { return m_fullRescalePending; }
    void SetFullRescalePending(bool pending) { m_fullRescalePending = pending; }
    double GetRealDuration() const override { return m_xStep; }

    // Appends one analysed batch to the curves (entries by curve name), trims the curves to
    // the point limit and asks for one replot. A value read in a read round is drawn at the
    // round's X, the same for every value of that round: in time mode the round's own time
    // (seconds since the first round the curves show), in sample mode the round's place among
    // the rounds the curves showed (1, 2, ...). Values without a round (RTT) are spaced by the
    // step.
    void AppendValues(const SampleBatch &batch);
    // Appends the values to one curve by the X rule (at keys, when given, one per value) and,
    // with a reference curve, the sample filter (a value then takes the X of the reference
    // point it is shown beside); the curve's point count afterwards.
    int AppendGraphData(CPlotGraph *graph, const QVector<double> &values, CPlotGraph *reference,
                        const QVector<double> *keys = nullptr);
    // Shows xCount samples (or xCount steps of time) up to rightKey; nothing for an xCount of
    // 0 or less.
    void ScrollX(CPlotGraph *graph, double rightKey);

    // Adds a curve for each name that is a variable of the engine with a value of its own, on
    // the sub-plot; when any was added the curves start afresh and the engine regroups its
    // reads. The number of curves added.
    int AddGraphsByNames(const QStringList &names, int subIndex);
    // Asks for a variable with the point chooser and adds it on the sub-plot under pos.
    void AddCurveByChooser(const QPoint &pos);
    // The FFT analysis of a curve's points; for points made by the X rule the dialog takes the
    // read interval as their spacing.
    void OpenFft(CPlotGraph *graph);
    // Removes the curves of these names (moving each to sub-plot 0 first); tracers end.
    void RemoveCurves(const QStringList &names);

    CurveInfoList GetCurves() const;

    // The most values a filtered curve holds back.
    int PendingCap() const;
    // Held-back values dropped at PendingCap since construction.
    quint64 DroppedPendingValues() const { return m_droppedPending; }

    // What a drop of this text at pos does: a drop from this plot itself does nothing, a file
    // URL text is imported, any other text is a VarDragText whose names become curves on the
    // sub-plot under pos. True when the text was taken as a variable drag or a file.
    bool DropText(const QString &text, const QObject *source, const QPoint &pos);

public slots:
    void contextMenuRequest(const QPoint &pos) override;

signals:
    // After the context menu removed curves.
    void graphsRemoved(const QStringList &names);

protected:
    void dropEvent(QDropEvent *event) override;

    // The point chooser's full name; "" when cancelled.
    virtual QString ChooseVarName();
    void BuildCurveMenu(QMenu &menu, const QStringList &selected, const QPoint &pos);
    void BuildPlotMenu(QMenu &menu, const QPoint &pos);

private:
    // Every X step of the keys is the step (within rounding).
    static bool StepsAre(const QVector<double> &keys, double step);
    // An analysis of a curve takes the largest power of two of its points by default: its
    // transform and memory are made as a curve of count points reaches that length, live or
    // imported, not while the user waits for the analysis.
    void PlanCurveAnalysis(int count);
    void HoldBack(CPlotGraph *graph, QVector<double> &queue);
    // The X of a read round's time; the first time asked for after the curves were emptied is 0.
    double RoundKey(qint64 timeUs);
    // The sample-mode X of a read round: the next count for a round not seen yet.
    double RoundIndex(quint64 round);
    QStringList GraphNames() const;
    void MoveSelectionToSub(const QStringList &selected, int index);
    void ChooseTriggerScroll();
    void ChooseReferenceFilter();

    unsigned m_sampleInterval = 100;
    double m_xStep = 0.1;
    unsigned m_sampleDiv = 1;
    bool m_fullRescalePending = true;
    quint64 m_droppedPending = 0;
    qint64 m_timeOriginUs = 0;
    bool m_timeOriginSet = false;
    // Sample mode: the X of the rounds seen lately (a round may come in two batches), and the
    // last one given.
    QMap<quint64, double> m_roundIndex;
    double m_lastIndex = 0;
    QSet<int> m_fftLengths; // transform lengths made ahead for the curves' analyses
};
