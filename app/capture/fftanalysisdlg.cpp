// FftAnalysisDlg: the controls, the settings, the hand-over and the analysis.
#include "fftanalysisdlg.h"

#include "apppaths.h"
#include "fftmemory.h"
#include "fftsampleselection.h"
#include "fftspectrum.h"
#include "prompter.h"
#include "pubactions.h"

#include <cplotkit.h>
#include <cplotmemory.h>
#include <cplotparallel.h>

#include <QCheckBox>
#include <QDebug>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRunnable>
#include <QSplitter>
#include <QTableWidget>
#include <QThreadPool>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

namespace {

const char kGroup[] = "FFTAnalysis";
const int kFftSizes[] = {256, 512, 1024, 2048, 4096, 8192, 16384, 32768, 65536};

// The settings file is written on a thread of its own, one write after the other in the order
// they were asked for: writing it out syncs it to disk, which can take longer than the analysis
// that asked for it. The dialog reads the file, and closes, only after the writes asked for
// before are done, so what it reads is what the last dialog left.
QThreadPool &SettingsWriter()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(1);
        return p;
    }();
    return *pool;
}

// The points the time curve shows for the samples of params in span, x[offset + i] and
// y[offset + i] minus their mean, and the index of their values, built in points and index
// (their memory reused, else the memory made ready for the length); false when the samples
// are not such that a spectrum can be computed. Touches nothing else, so it runs on any thread.
bool MakeTimePoints(const FftParams &params, const FftSpan &span, QVector<QCPGraphData> &points,
                    CPlotMinMaxIndex &index)
{
    if (span.used == 0 || !span.finite)
        return false;
    const int n = params.fftSize > 0 ? params.fftSize : AutoFftSize(std::min(params.x.size(), params.y.size()));
    if (points.capacity() < span.used || !points.isDetached())
        points = TakeFftTimePoints(n);
    ResizeLarge(points, span.used);
    const double *x = params.x.constData() + span.offset;
    const double *y = params.y.constData() + span.offset;
    QCPGraphData *out = points.data();
    for (int i = 0; i < span.used; ++i) {
        out[i].key = x[i];
        out[i].value = y[i] - span.dc;
    }
    if (index.Count() < span.used)
        index = TakeFftTimeIndex(n);
    index.Rebuild(points.constData(), span.used);
    return true;
}

// Selects the entry whose data is value; false (the choice unchanged) when none has it.
bool SelectData(QComboBox *combo, int value)
{
    const int index = combo->findData(value);
    if (index < 0)
        return false;
    combo->setCurrentIndex(index);
    return true;
}

} // namespace

FftAnalysisDlg::FftAnalysisDlg(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(tr("FFT频谱分析"));
    setWindowFlags(windowFlags() | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    resize(1100, 760);
    BuildControls();
    LoadFftSettings();
    // The settings writer's thread and the plots' workers start while the dialog opens, not in
    // the first analysis.
    SettingsWriter().start([] {});
    StartPlotWorkers();

    connect(m_checkDb, &QCheckBox::toggled, this, &FftAnalysisDlg::slotDbChanged);
    connect(m_comboPlotType, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &FftAnalysisDlg::slotFreqPlotTypeChanged);
    connect(m_btnAnalyze, &QPushButton::clicked, this, &FftAnalysisDlg::slotAnalyzeClicked);
    for (QComboBox *combo : {m_comboInterval, m_comboFftSize, m_comboWindow})
        connect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                &FftAnalysisDlg::slotParamChanged);
    connect(m_checkRemoveDc, &QCheckBox::toggled, this, &FftAnalysisDlg::slotParamChanged);
    connect(m_comboRateMode, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &FftAnalysisDlg::slotSampleRateModeChanged);
    for (QDoubleSpinBox *box : {m_spinStartX, m_spinEndX, m_spinRate})
        connect(box, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
                &FftAnalysisDlg::slotParamChanged);
    // A chosen length gets its transform made while the user goes on to "重新分析".
    connect(m_comboFftSize, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this] { PlanSpectrum(m_x.size(), m_comboFftSize->currentData().toInt()); });
    UpdateRangeEnabled();
    if (m_comboFftSize->currentData().toInt() > 0)
        PlanSpectrum(0, m_comboFftSize->currentData().toInt());
}

FftAnalysisDlg::~FftAnalysisDlg()
{
    SettingsWriter().waitForDone();
}

void FftAnalysisDlg::BuildControls()
{
    auto *mainLayout = new QVBoxLayout(this);
    mainLayout->setContentsMargins(10, 8, 10, 8);
    mainLayout->setSpacing(6);

    auto *group = new QGroupBox(tr("分析参数"), this);
    auto *grid = new QGridLayout(group);
    grid->setContentsMargins(10, 8, 10, 8);
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(8);

    // Row 1: interval, start and end, FFT size.
    auto *row1 = new QHBoxLayout;
    row1->setContentsMargins(0, 0, 0, 0);
    row1->setSpacing(12);
    row1->addWidget(new QLabel(tr("分析区间"), group));
    m_comboInterval = new QComboBox(group);
    m_comboInterval->addItem(tr("全部缓存"), FFT_INTERVAL_ALL);
    m_comboInterval->addItem(tr("源曲线当前视野"), FFT_INTERVAL_SOURCE_VIEW);
    m_comboInterval->addItem(tr("指定起止X"), FFT_INTERVAL_RANGE);
    m_comboInterval->addItem(tr("时域图当前视野"), FFT_INTERVAL_TIME_VIEW);
    row1->addWidget(m_comboInterval);
    row1->addSpacing(24);
    row1->addWidget(new QLabel(tr("起止X"), group));
    auto makeXBox = [group] {
        auto *box = new QDoubleSpinBox(group);
        box->setRange(-1e100, 1e100);
        box->setDecimals(6);
        box->setMaximumWidth(100);
        box->setValue(0);
        return box;
    };
    m_spinStartX = makeXBox();
    row1->addWidget(m_spinStartX);
    auto *to = new QLabel(tr("至"), group);
    to->setAlignment(Qt::AlignCenter);
    to->setMaximumWidth(100);
    row1->addWidget(to);
    m_spinEndX = makeXBox();
    row1->addWidget(m_spinEndX);
    row1->addSpacing(24);
    row1->addWidget(new QLabel(tr("FFT点数"), group));
    m_comboFftSize = new QComboBox(group);
    m_comboFftSize->setMaximumWidth(160);
    m_comboFftSize->addItem(tr("自动"), 0);
    for (int size : kFftSizes)
        m_comboFftSize->addItem(QString::number(size), size);
    row1->addWidget(m_comboFftSize);
    row1->addStretch();
    grid->addLayout(row1, 0, 0, 1, 6);

    // Row 2: sample rate.
    auto *row2 = new QHBoxLayout;
    row2->setContentsMargins(0, 0, 0, 0);
    row2->setSpacing(16);
    row2->addWidget(new QLabel(tr("采样率"), group));
    m_comboRateMode = new QComboBox(group);
    m_comboRateMode->setFixedWidth(120);
    m_comboRateMode->addItem(tr("自动"), FFT_RATE_AUTO);
    m_comboRateMode->addItem(tr("手动"), FFT_RATE_MANUAL);
    row2->addWidget(m_comboRateMode);
    m_spinRate = new QDoubleSpinBox(group);
    m_spinRate->setRange(0.001, 1e9);
    m_spinRate->setDecimals(0);
    m_spinRate->setSuffix(QStringLiteral(" Hz"));
    m_spinRate->setEnabled(false);
    row2->addWidget(m_spinRate);
    row2->addStretch();
    grid->addLayout(row2, 1, 0, 1, 6);

    // Row 3: window, mean removal, spectrum display, analyse.
    auto *row3 = new QHBoxLayout;
    row3->setContentsMargins(0, 0, 0, 0);
    row3->setSpacing(16);
    row3->addWidget(new QLabel(tr("窗函数"), group));
    m_comboWindow = new QComboBox(group);
    m_comboWindow->setFixedWidth(120);
    for (int type = FFT_WINDOW_NONE; type <= FFT_WINDOW_FLAT_TOP; ++type)
        m_comboWindow->addItem(WindowTypeName(type), type);
    SelectData(m_comboWindow, FFT_WINDOW_HANN);
    row3->addWidget(m_comboWindow);
    m_checkRemoveDc = new QCheckBox(tr("去直流"), group);
    m_checkRemoveDc->setChecked(true);
    row3->addWidget(m_checkRemoveDc);
    m_checkDb = new QCheckBox(tr("频谱dB显示"), group);
    row3->addWidget(m_checkDb);
    row3->addWidget(new QLabel(tr("频谱样式"), group));
    m_comboPlotType = new QComboBox(group);
    m_comboPlotType->addItem(tr("柱图"), 0);
    m_comboPlotType->addItem(tr("曲线"), 1);
    row3->addWidget(m_comboPlotType);
    row3->addStretch();
    m_btnAnalyze = new QPushButton(tr("重新分析"), group);
    m_btnAnalyze->setMinimumHeight(26);
    m_btnAnalyze->setMaximumWidth(150);
    row3->addWidget(m_btnAnalyze);
    grid->addLayout(row3, 2, 0, 1, 6);
    mainLayout->addWidget(group);

    m_labelInfo = new QLabel(this);
    m_labelInfo->setWordWrap(true);
    // Room for the summary's three lines from the start, measured on its own text (the Chinese
    // glyphs come from a font of their own height): the first result then fills the label
    // without laying the dialog out again and resizing, and so drawing anew, the plots.
    m_labelInfo->setMinimumHeight(
        m_labelInfo->fontMetrics().boundingRect(QRect(0, 0, 1 << 16, 1 << 16), Qt::AlignLeft, InfoText()).height());
    mainLayout->addWidget(m_labelInfo);

    auto *split = new QSplitter(Qt::Horizontal, this);
    auto *plots = new QSplitter(Qt::Vertical, split);
    m_timePlot = new CPlotKit(this);
    m_timePlot->xAxis->setLabel(tr("时间/索引（纵轴：幅值）"));
    m_timePlot->yAxis->setLabel(QString());
    m_freqPlot = new CPlotKit(this);
    m_freqPlot->xAxis->setLabel(tr("频率(Hz)（纵轴：幅值）"));
    m_freqPlot->yAxis->setLabel(QString());
    plots->addWidget(m_timePlot);
    plots->addWidget(m_freqPlot);
    plots->setStretchFactor(0, 1);
    plots->setStretchFactor(1, 1);
    plots->setSizes({1, 1});

    const QString freqName = tr("频域-%1").arg(m_curveName);
    m_freqGraph = m_freqPlot->AddGraph(QStringLiteral("freq"), freqName, 0, QString(), 0);
    m_freqGraph->setVisible(false);
    const QColor barColor(0, 114, 189);
    QColor barFill = barColor;
    barFill.setAlpha(120);
    m_freqBars = new CPlotBars(m_freqPlot->xAxis, m_freqPlot->yAxis);
    m_freqBars->setName(freqName);
    m_freqBars->setWidthType(QCPBars::wtPlotCoords);
    m_freqBars->setWidth(1.0);
    m_freqBars->setPen(QPen(barColor));
    m_freqBars->setBrush(QBrush(barFill));
    m_freqBars->selectionDecorator()->setPen(m_freqBars->pen());
    m_freqBars->setSelectable(QCP::stWhole);

    m_tablePeaks = new QTableWidget(0, 3, split);
    m_tablePeaks->setHorizontalHeaderLabels({tr("频率(Hz)"), tr("幅值"), tr("dB")});
    m_tablePeaks->horizontalHeader()->setStretchLastSection(true);
    m_tablePeaks->verticalHeader()->setDefaultSectionSize(24);
    m_tablePeaks->setAlternatingRowColors(true);
    m_tablePeaks->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tablePeaks->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tablePeaks->setMinimumWidth(260);

    split->addWidget(plots);
    split->addWidget(m_tablePeaks);
    split->setStretchFactor(0, 4);
    split->setStretchFactor(1, 1);
    split->setSizes({820, 260});
    mainLayout->addWidget(split, 1);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    mainLayout->addWidget(buttons);
}

void FftAnalysisDlg::LoadFftSettings()
{
    SettingsWriter().waitForDone();
    CPubActions stored;
    const QString group = QLatin1String(kGroup);
    const QString file = GetIniFile();
    const auto value = [&](const char *key, const QVariant &def) {
        return stored.GetValue(group, QLatin1String(key), def, file);
    };
    SelectData(m_comboFftSize, value("FftSize", 0).toInt());
    SelectData(m_comboWindow, value("WindowType", int(FFT_WINDOW_HANN)).toInt());
    m_checkDb->setChecked(value("DbDisplay", false).toBool());
    const bool manual = value("ManualSampleRate", false).toBool();
    SelectData(m_comboRateMode, value("SampleRateMode", manual ? FFT_RATE_MANUAL : FFT_RATE_AUTO).toInt());
    m_spinRate->setEnabled(m_comboRateMode->currentData().toInt() == FFT_RATE_MANUAL);
    const double rate = value("SampleRate", 0.0).toDouble();
    if (rate > 0)
        m_spinRate->setValue(rate);
    SelectData(m_comboPlotType, value("FreqPlotType", 0).toInt());
}

void FftAnalysisDlg::SaveFftSettings()
{
    const int mode = m_comboRateMode->currentData().toInt();
    const QList<QPair<QString, QVariant>> values{
        {QStringLiteral("FftSize"), m_comboFftSize->currentData().toInt()},
        {QStringLiteral("WindowType"), m_comboWindow->currentData().toInt()},
        {QStringLiteral("DbDisplay"), m_checkDb->isChecked()},
        {QStringLiteral("FreqPlotType"), m_comboPlotType->currentData().toInt()},
        {QStringLiteral("SampleRateMode"), mode},
        {QStringLiteral("ManualSampleRate"), mode == FFT_RATE_MANUAL},
        {QStringLiteral("SampleRate"), m_spinRate->value()},
    };
    SettingsWriter().start(QRunnable::create([values, file = GetIniFile()] {
        CPubActions stored;
        const QString group = QLatin1String(kGroup);
        // A value the file already holds is not set again: an analysis repeated with the same
        // settings leaves the file as it is instead of writing it out anew each time.
        QList<QPair<QString, QVariant>> changed;
        for (const auto &value : values) {
            const QVariant held = stored.GetValue(group, value.first, QVariant(), file);
            if (!held.isValid() || held.toString() != value.second.toString())
                changed.append(value);
        }
        if (!changed.isEmpty() && !stored.WriteValues(group, changed, file))
            qWarning().noquote() << "FFT analysis: settings not written:" << stored.LastError();
    }));
}

void FftAnalysisDlg::SetCurveData(const QString &name, const QVector<double> &x, const QVector<double> &y,
                                  double viewLower, double viewUpper, bool hasView)
{
    m_curveName = name;
    m_x = x;
    m_y = y;
    m_timeShown = TimeSamples();
    m_timeNext = TimeSamples();
    m_timeSpare = TimeSamples();
    m_known = KnownPasses();
    m_viewLower = viewLower;
    m_viewUpper = viewUpper;
    m_viewValid = hasView && viewUpper > viewLower;
    PlanSpectrum(m_x.size(), m_comboFftSize->currentData().toInt());

    if (m_x.size() > 1) {
        // Read through const: the points are shared with the caller, and a write access would
        // copy every one of them.
        const double span = m_x.constLast() - m_x.constFirst();
        if (m_comboRateMode->currentData().toInt() == FFT_RATE_AUTO) {
            if (m_readInterval > 0)
                m_spinRate->setValue(1.0 / m_readInterval);
            else if (span > 0)
                m_spinRate->setValue(double(m_x.size() - 1) / span);
        }
        m_spinStartX->setValue(m_x.constFirst());
        m_spinEndX->setValue(m_x.constLast());
    }
    MarkResultStale(false);
    RunFftAnalysis();
}

void FftAnalysisDlg::SetReadInterval(double seconds, bool xIsIndex)
{
    m_readInterval = seconds > 0 && std::isfinite(seconds) ? seconds : 0.0;
    m_xIsIndex = xIsIndex;
}

double FftAnalysisDlg::ReadRate() const
{
    return m_readInterval > 0 && m_xIsIndex ? 1.0 / m_readInterval : 0.0;
}

bool FftAnalysisDlg::CollectFftSamples(FftParams &params, QString &error) const
{
    FftSampleChoice choice;
    choice.intervalMode = m_comboInterval->currentData().toInt();
    choice.startX = m_spinStartX->value();
    choice.endX = m_spinEndX->value();
    choice.sourceViewValid = m_viewValid;
    choice.sourceViewLower = m_viewLower;
    choice.sourceViewUpper = m_viewUpper;
    const QCPRange timeView = m_timePlot->GetKeyRange();
    choice.timeViewLower = timeView.lower;
    choice.timeViewUpper = timeView.upper;
    choice.removeDc = m_checkRemoveDc->isChecked();
    choice.windowType = m_comboWindow->currentData().toInt();
    choice.fftSize = m_comboFftSize->currentData().toInt();
    choice.sampleRateMode = m_comboRateMode->currentData().toInt();
    choice.manualSampleRate = m_spinRate->value();
    choice.xRising = m_known.stepsKnown && m_known.steps.rising;
    if (!SelectFftSamples(m_x, m_y, choice, params, error))
        return false;
    // The dB of every bin only for a spectrum shown in dB (FillSpectrumDb when it is chosen).
    params.withDb = m_checkDb->isChecked();
    // A sample index says nothing of time: the samples are as far apart as their reads.
    if (choice.sampleRateMode == FFT_RATE_AUTO && ReadRate() > 0)
        params.manualSampleRate = ReadRate();
    return true;
}

FftAnalysisDlg::TimeSamples FftAnalysisDlg::TimeSamplesOf(const FftParams &params, const FftSpan &span) const
{
    TimeSamples samples;
    // Only the curve's own points, which the dialog keeps unchanged: a selection copied out of
    // them may lie where another lay before.
    if (span.used > 0 && span.finite && params.x.constData() == m_x.constData()
        && params.y.constData() == m_y.constData()) {
        samples.x = params.x.constData();
        samples.offset = span.offset;
        samples.used = span.used;
        samples.dc = span.dc;
    }
    return samples;
}

void FftAnalysisDlg::FindSpanAndSteps(const FftParams &params, FftSpan &span, FftSteps &steps)
{
    const bool own = params.x.constData() == m_x.constData() && params.y.constData() == m_y.constData()
                     && params.x.size() == m_x.size() && params.y.size() == m_y.size();
    if (!own) {
        span = SpectrumSpan(params);
        steps = SpectrumSteps(params);
        return;
    }
    if (!m_known.stepsKnown) {
        m_known.steps = SpectrumSteps(params);
        m_known.stepsKnown = true;
    }
    if (!m_known.spanKnown || m_known.fftSize != params.fftSize || m_known.removeDc != params.removeDc) {
        m_known.span = SpectrumSpan(params);
        m_known.spanKnown = true;
        m_known.fftSize = params.fftSize;
        m_known.removeDc = params.removeDc;
    }
    span = m_known.span;
    steps = m_known.steps;
}

bool FftAnalysisDlg::RunFftAnalysis()
{
    FftParams params;
    QString error;
    bool computed = CollectFftSamples(params, error);
    m_timePointsReady = false;
    TimeSamples samples;
    if (computed) {
        // The spectrum here, the time curve's points beside it on a worker, unless the curve
        // shows these samples already.
        // The samples that enter the transform, found once for both.
        FftSpan span;
        FftSteps steps;
        FindSpanAndSteps(params, span, steps);
        samples = TimeSamplesOf(params, span);
        // Whether the spare result holds the time values of these samples from an analysis before.
        const bool sameTime = samples.Same(m_timeSpare);
        RunPlotAlongside([&] { computed = ComputeSpectrum(params, m_spare, error, &span, &steps, sameTime); },
                         [&] {
                             if (!m_timeShown.Same(samples))
                                 m_timePointsReady = MakeTimePoints(params, span, m_timePoints, m_timeIndex);
                         });
    }
    if (!computed) {
        m_timePointsReady = false;
        m_timeSpare = TimeSamples();
        Prompter().Message(this, QMessageBox::Warning, tr("FFT频谱分析"), error, QMessageBox::Ok,
                           QMessageBox::NoButton);
        return false;
    }
    std::swap(m_result, m_spare);
    m_timeSpare = m_timeNext;
    m_timeNext = samples;
    m_resultAtReadRate = m_comboRateMode->currentData().toInt() == FFT_RATE_AUTO && ReadRate() > 0;
    SaveFftSettings();
    UpdateFftInfo();
    UpdateFftPlots();
    FillPeakTable();
    MarkResultStale(false);
    return true;
}

void FftAnalysisDlg::MarkResultStale(bool stale)
{
    m_btnAnalyze->setText(stale ? tr("重新分析 *") : tr("重新分析"));
}

void FftAnalysisDlg::UpdateRangeEnabled()
{
    const bool range = m_comboInterval->currentData().toInt() == FFT_INTERVAL_RANGE;
    m_spinStartX->setEnabled(range);
    m_spinEndX->setEnabled(range);
}

void FftAnalysisDlg::slotParamChanged()
{
    UpdateRangeEnabled();
    MarkResultStale(true);
}

void FftAnalysisDlg::slotDbChanged(bool)
{
    ShowSpectrum();
}

void FftAnalysisDlg::slotFreqPlotTypeChanged(int)
{
    ShowSpectrum();
}

void FftAnalysisDlg::ShowSpectrum()
{
    SaveFftSettings();
    UpdateFftPlots();
}

void FftAnalysisDlg::slotSampleRateModeChanged(int index)
{
    m_spinRate->setEnabled(m_comboRateMode->itemData(index).toInt() == FFT_RATE_MANUAL);
    UpdateRangeEnabled();
    MarkResultStale(true);
}

void FftAnalysisDlg::slotAnalyzeClicked()
{
    SaveFftSettings();
    RunFftAnalysis();
}
