// FftAnalysisDlg: the summary text, the peak table and the two plots of the current result.
#include "fftanalysisdlg.h"

#include "fftmemory.h"
#include "fftspectrum.h"

#include <cplotkit.h>
#include <cplotmemory.h>
#include <cplotparallel.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QTableWidget>

#include <algorithm>

namespace {

// Fills the placeholders %1 .. %99 of a text in one pass, so a value that itself holds "%2"
// stays as it is.
QString FillPlaceholders(const QString &text, const QStringList &values)
{
    QString out;
    out.reserve(text.size() + 64);
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('%') && i + 1 < text.size() && text.at(i + 1).isDigit()) {
            int number = text.at(i + 1).digitValue();
            int length = 2;
            if (i + 2 < text.size() && text.at(i + 2).isDigit() && number * 10 + text.at(i + 2).digitValue() <= values.size()) {
                number = number * 10 + text.at(i + 2).digitValue();
                length = 3;
            }
            if (number >= 1 && number <= values.size()) {
                out += values.at(number - 1);
                i += length - 1;
                continue;
            }
        }
        out += text.at(i);
    }
    return out;
}

} // namespace

void FftAnalysisDlg::UpdateFftInfo()
{
    const FftResult &r = m_result;
    QString rateSource = r.manualRate ? tr("手动") : tr("自动估算");
    if (m_resultAtReadRate)
        rateSource = tr("按读取间隔%1").arg(ReadIntervalText());
    // X values made from the read interval are evenly spaced by construction: how evenly the
    // reads came was not measured.
    const bool measured = m_readInterval <= 0;
    const QStringList values{
        m_curveName,
        QString::number(r.sampleCount),
        QString::number(r.usedCount),
        QString::number(r.fftSize),
        QString::number(r.sampleRate, 'f', 3),
        rateSource,
        QString::number(r.resolution, 'f', 3),
        WindowTypeName(r.windowType),
        QString::number(r.peakFreq, 'f', 3),
        QString::number(r.peakAmp, 'g', 6),
        measured ? (r.uniform ? tr("均匀") : tr("不均匀，仅供参考")) : tr("按读取间隔%1，未实测").arg(ReadIntervalText()),
        QString::number(r.jitterPercent, 'f', 2),
    };
    m_labelInfo->setText(FillPlaceholders(measured ? InfoText() : ReadIntervalInfoText(), values));
}

QString FftAnalysisDlg::ReadIntervalText() const
{
    return QStringLiteral("%1 ms").arg(QString::number(m_readInterval * 1000.0, 'g', 6));
}

QString FftAnalysisDlg::InfoText()
{
    return tr("曲线：%1\n原始点数：%2，使用点数：%3，FFT点数：%4，采样率：%5 Hz(%6)，频率分辨率：%7 Hz\n"
              "窗函数：%8，峰值频率：%9 Hz，峰值幅值：%10，采样间隔：%11，最大偏差：%12%");
}

QString FftAnalysisDlg::ReadIntervalInfoText()
{
    return tr("曲线：%1\n原始点数：%2，使用点数：%3，FFT点数：%4，采样率：%5 Hz(%6)，频率分辨率：%7 Hz\n"
              "窗函数：%8，峰值频率：%9 Hz，峰值幅值：%10，采样间隔：%11");
}

void FftAnalysisDlg::FillPeakTable()
{
    // The same peaks as the table shows (an analysis repeated on the same samples): the table
    // stays as it is rather than being built, measured and painted again.
    const auto same = [](const FftPeak &a, const FftPeak &b) {
        return a.freq == b.freq && a.amp == b.amp && a.db == b.db;
    };
    if (m_peaksShown.size() == m_result.peaks.size() && m_tablePeaks->rowCount() == m_result.peaks.size()
        && std::equal(m_peaksShown.cbegin(), m_peaksShown.cend(), m_result.peaks.cbegin(), same))
        return;
    m_peaksShown = m_result.peaks;
    m_tablePeaks->setRowCount(0);
    m_tablePeaks->setRowCount(m_result.peaks.size());
    for (int row = 0; row < m_result.peaks.size(); ++row) {
        const FftPeak &peak = m_result.peaks.at(row);
        m_tablePeaks->setItem(row, 0, new QTableWidgetItem(QString::number(peak.freq, 'f', 3)));
        m_tablePeaks->setItem(row, 1, new QTableWidgetItem(QString::number(peak.amp, 'g', 6)));
        m_tablePeaks->setItem(row, 2, new QTableWidgetItem(QString::number(peak.db, 'f', 2)));
    }
    m_tablePeaks->resizeColumnsToContents();
}

void FftAnalysisDlg::UpdateFftPlots()
{
    const bool db = m_checkDb->isChecked();
    if (db)
        FillSpectrumDb(m_result);
    const FftResult &r = m_result;
    const QString timeName = tr("时域-%1").arg(m_curveName);
    if (m_timePlot->graphCount() == 0)
        m_timePlot->AddGraph(QStringLiteral("time"), timeName, 0, QString(), 0);
    // The time curve takes the points an analysis made for it beside the transform, or keeps
    // those it shows when they are the samples of the result; otherwise curves and bars that
    // change their count are built in memory made ready for the length.
    CPlotGraph *time = m_timePlot->GraphAt(0);
    if (time && (m_timePointsReady || !m_timeShown.Same(m_timeNext) || !m_timeNext.Valid())) {
        if (m_timePointsReady && m_timePoints.size() == r.timeX.size())
            time->SwapPoints(m_timePoints, m_timeIndex);
        else
            time->SetPoints(r.timeX, r.timeY,
                            time->PointCount() == r.timeX.size() ? QVector<QCPGraphData>()
                                                                 : TakeFftTimePoints(r.fftSize));
        time->setName(timeName);
        m_timePlot->RescaleAll();
    }
    m_timeShown = m_timeNext;
    m_timePointsReady = false;

    const QVector<double> &values = db ? r.db : r.amp;
    const QString freqName = tr("频域-%1").arg(m_curveName);
    const auto fillBars = [&] {
        m_freqBars->SetSortedData(r.freq, values,
                                  m_freqBars->data()->size() != r.freq.size() ? TakeFftSpectrumBars(r.fftSize)
                                                                             : QVector<QCPBarsData>());
    };
    if (!r.freq.isEmpty()) {
        // The curve's points and their index are made on a worker, in the memory of the points
        // shown before (or made ready for the length), while the bars are filled here.
        RunPlotAlongside(fillBars, [&] {
            const int bins = r.freq.size();
            if (m_freqPoints.capacity() < bins || !m_freqPoints.isDetached())
                m_freqPoints = TakeFftSpectrumPoints(r.fftSize);
            ResizeLarge(m_freqPoints, bins);
            QCPGraphData *points = m_freqPoints.data();
            const double *keys = r.freq.constData();
            const double *amps = values.constData();
            for (int k = 0; k < bins; ++k) {
                points[k].key = keys[k];
                points[k].value = amps[k];
            }
            if (m_freqIndex.Count() < bins)
                m_freqIndex = TakeFftSpectrumIndex(r.fftSize);
            m_freqIndex.Rebuild(points, bins);
        });
        m_freqGraph->SwapPoints(m_freqPoints, m_freqIndex);
    } else {
        m_freqGraph->SetPoints(r.freq, values);
        fillBars();
    }
    m_freqGraph->setName(freqName);
    m_freqBars->setName(freqName);

    const bool curve = m_comboPlotType->currentData().toInt() == 1;
    m_freqGraph->setVisible(curve);
    m_freqGraph->setSelectable(curve ? QCP::stWhole : QCP::stNone);
    m_freqBars->setVisible(!curve);
    m_freqBars->setSelectable(curve ? QCP::stNone : QCP::stWhole);
    if (r.resolution > 0)
        m_freqBars->setWidth(0.8 * r.resolution);

    m_freqPlot->xAxis->setLabel(db ? tr("频率(Hz)（纵轴：幅值dB）") : tr("频率(Hz)（纵轴：幅值）"));
    m_freqPlot->yAxis->setLabel(QString());
    m_freqPlot->RescaleAll();
    // The component fits its curves only; the bars fit here when they are what is shown. They
    // hold the points of the hidden curve, whose ranges come without a look at every bar.
    if (!curve && !r.freq.isEmpty()) {
        bool found = false;
        const QCPRange keys = m_freqGraph->getKeyRange(found);
        if (found)
            m_freqPlot->SetKeyRange(keys.lower - 0.5 * m_freqBars->width(), keys.upper + 0.5 * m_freqBars->width());
        const QCPRange amps = m_freqGraph->getValueRange(found);
        if (found) {
            const double pad = std::max(amps.size() * 0.05, 1e-12);
            m_freqPlot->yAxis->setRange(std::min(0.0, amps.lower - pad), amps.upper + pad);
        }
    }

    const double upper = PeakZoomUpper(r);
    if (upper > 0) {
        m_freqPlot->SetKeyRange(0, upper);
        m_freqPlot->replot(QCustomPlot::rpRefreshHint);
    }
    m_freqPlot->QueueReplot();
}

double FftAnalysisDlg::PeakZoomUpper(const FftResult &result)
{
    if (result.freq.isEmpty() || result.peaks.isEmpty())
        return 0.0;
    double fmax = 0.0;
    for (const FftPeak &peak : result.peaks)
        fmax = std::max(fmax, peak.freq);
    const double last = result.freq.last();
    const double upper = std::min(std::max(64.0 * result.resolution, 10.0 * fmax), last);
    return upper > 0 && upper < last ? upper : 0.0;
}
