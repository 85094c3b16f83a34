#pragma once

#include "fftparams.h"
#include "fftresult.h"
#include "fftspectrum.h"

#include <cplotbars.h>
#include <cplotminmaxindex.h>

#include <QDialog>
#include <QString>
#include <QVector>

class CPlotGraph;
class CPlotKit;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QTableWidget;

// The spectrum of one curve: the curve window hands over the curve's points and the X range
// its plot showed, the dialog analyses at once and again on "重新分析", and shows what went in
// (time plot), the amplitude spectrum (bars or a curve, linear or in dB), a three-line summary
// and the strongest peaks. The analysis settings live in the group "FFTAnalysis" of the
// program's ini file. Every analysis runs into a spare result that is swapped in only on
// success, so a failed one leaves the shown result as it was and repeated ones reuse the
// memory. Failures are warnings through the prompter. GUI thread only; the settings file is
// written on a thread of its own, and while an analysis computes the spectrum, a worker of the
// plots makes the time curve's points (plain data, no widget).
class FftAnalysisDlg : public QDialog
{
    Q_OBJECT

public:
    explicit FftAnalysisDlg(QWidget *parent = nullptr);
    ~FftAnalysisDlg() override;

    // The hand-over, once before exec: the curve's name and points, and the X range its plot
    // showed (a view only when hasView and upper > lower). Prefills the range and, in the
    // automatic rate mode, the mean sample rate, then analyses.
    void SetCurveData(const QString &name, const QVector<double> &x, const QVector<double> &y,
                      double viewLower, double viewUpper, bool hasView);
    // Before the hand-over, for a live curve whose X is no measured time: its samples were read
    // every `seconds`, and X is the sample index (xIsIndex) or the index times that interval.
    // The automatic rate is then the read rate, and the summary says so and that the spacing of
    // the samples was not measured.
    void SetReadInterval(double seconds, bool xIsIndex);

    // Selects the samples the controls ask for; false with a message when there are none to
    // analyse.
    bool CollectFftSamples(FftParams &params, QString &error) const;
    // Analyses and shows the result; false (after a warning) when it failed.
    bool RunFftAnalysis();

    // Reads the settings once the writes asked for before are done.
    void LoadFftSettings();
    // Writes the settings on the settings writer's thread and returns at once; the writes go
    // in the order asked for, and the dialog's destructor waits for them.
    void SaveFftSettings();
    void UpdateFftInfo();
    void FillPeakTable();
    void UpdateFftPlots();
    void MarkResultStale(bool stale);
    void UpdateRangeEnabled();

    // The upper frequency to which the spectrum zooms so that its peaks fill the view: ten
    // times the highest listed peak, at least 64 bins; 0 when the whole spectrum stays in view.
    static double PeakZoomUpper(const FftResult &result);

    // The result shown (default until the first successful analysis).
    const FftResult &Result() const { return m_result; }

    // The controls, for the window's own tests and for tools that drive it.
    QComboBox *IntervalChoice() const { return m_comboInterval; }
    QDoubleSpinBox *StartXBox() const { return m_spinStartX; }
    QDoubleSpinBox *EndXBox() const { return m_spinEndX; }
    QComboBox *FftSizeChoice() const { return m_comboFftSize; }
    QComboBox *SampleRateModeChoice() const { return m_comboRateMode; }
    QDoubleSpinBox *ManualRateBox() const { return m_spinRate; }
    QComboBox *WindowChoice() const { return m_comboWindow; }
    QCheckBox *RemoveDcBox() const { return m_checkRemoveDc; }
    QCheckBox *DbBox() const { return m_checkDb; }
    QComboBox *SpectrumStyleChoice() const { return m_comboPlotType; }
    QPushButton *AnalyzeButton() const { return m_btnAnalyze; }
    QLabel *InfoLabel() const { return m_labelInfo; }
    QTableWidget *PeakTable() const { return m_tablePeaks; }
    CPlotKit *TimePlot() const { return m_timePlot; }
    CPlotKit *FreqPlot() const { return m_freqPlot; }
    CPlotGraph *FreqGraph() const { return m_freqGraph; }
    CPlotBars *FreqBars() const { return m_freqBars; }

private slots:
    void slotParamChanged();
    void slotDbChanged(bool checked);
    void slotFreqPlotTypeChanged(int index);
    void slotSampleRateModeChanged(int index);
    void slotAnalyzeClicked();

private:
    void BuildControls();
    void ShowSpectrum();
    // The summary's text with its placeholders %1 .. %12, and its form for samples whose
    // spacing was not measured (%1 .. %11).
    static QString InfoText();
    // The samples a time curve shows: the dialog's own points from offset on, used of them, less
    // dc; none (not Valid) for samples that are not the dialog's own points.
    struct TimeSamples
    {
        const double *x = nullptr;
        int offset = 0;
        int used = 0;
        double dc = 0.0;
        bool Valid() const { return x != nullptr; }
        bool Same(const TimeSamples &other) const
        {
            return Valid() && x == other.x && offset == other.offset && used == other.used && dc == other.dc;
        }
    };
    TimeSamples TimeSamplesOf(const FftParams &params, const FftSpan &span) const;
    // The span and the steps of params: found again only when params are not the dialog's own
    // points with the length and mean removal of the last analysis (the points do not change
    // until the next hand-over, and neither does what a pass over them finds).
    void FindSpanAndSteps(const FftParams &params, FftSpan &span, FftSteps &steps);
    static QString ReadIntervalInfoText();
    // The automatic rate: the read rate of a curve whose X is its sample index, else 0 (the
    // rate is estimated from X).
    double ReadRate() const;
    QString ReadIntervalText() const;

    QString m_curveName;
    QVector<double> m_x;
    QVector<double> m_y;
    double m_viewLower = 0.0;
    double m_viewUpper = 0.0;
    bool m_viewValid = false;
    double m_readInterval = 0.0;
    bool m_xIsIndex = false;
    // The result shown took the read rate as the automatic rate.
    bool m_resultAtReadRate = false;
    FftResult m_result;
    FftResult m_spare;
    // The time curve's next points with their index, made on a worker beside the transform
    // (ready) and exchanged with the curve's; afterwards the memory of the points shown before.
    QVector<QCPGraphData> m_timePoints;
    CPlotMinMaxIndex m_timeIndex;
    bool m_timePointsReady = false;
    // What the time curve shows, and what the result shown (or about to be shown) holds.
    TimeSamples m_timeShown;
    TimeSamples m_timeNext;
    // The samples whose timeX and timeY the spare result holds (none when it holds a failed
    // analysis or no analysis of the dialog's own points).
    TimeSamples m_timeSpare;
    // What FindSpanAndSteps found of the dialog's own points: their X steps, and their span
    // for the length and mean removal given; void at the hand-over.
    struct KnownPasses
    {
        bool stepsKnown = false;
        FftSteps steps;
        bool spanKnown = false;
        int fftSize = 0;
        bool removeDc = false;
        FftSpan span;
    };
    KnownPasses m_known;
    // The same for the spectrum curve, made beside the bars.
    QVector<QCPGraphData> m_freqPoints;
    CPlotMinMaxIndex m_freqIndex;
    // The peaks the table shows.
    QVector<FftPeak> m_peaksShown;

    QComboBox *m_comboInterval = nullptr;
    QDoubleSpinBox *m_spinStartX = nullptr;
    QDoubleSpinBox *m_spinEndX = nullptr;
    QComboBox *m_comboFftSize = nullptr;
    QComboBox *m_comboRateMode = nullptr;
    QDoubleSpinBox *m_spinRate = nullptr;
    QComboBox *m_comboWindow = nullptr;
    QCheckBox *m_checkRemoveDc = nullptr;
    QCheckBox *m_checkDb = nullptr;
    QComboBox *m_comboPlotType = nullptr;
    QPushButton *m_btnAnalyze = nullptr;
    QLabel *m_labelInfo = nullptr;
    CPlotKit *m_timePlot = nullptr;
    CPlotKit *m_freqPlot = nullptr;
    CPlotGraph *m_freqGraph = nullptr;
    CPlotBars *m_freqBars = nullptr;
    QTableWidget *m_tablePeaks = nullptr;
};
