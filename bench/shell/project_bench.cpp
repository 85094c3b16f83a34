// Saving and loading a project of 100 windows (25 each of value, curve, trigger and parameter
// windows) with 100 variables each.
//
// Rows, alternating within each round:
//   window save   MainWindow::SaveProj: collect every window's settings, write, save atomically
//   file save     the same text written with a plain truncating QFile write (the reference:
//                 what an unsafe save would cost)
//   window load   MainWindow::LoadProj: read, check, close the open project, rebuild 100 windows, until the shown main window has handled what they posted and painted
//   file read     CProjectFile::Load and CProjectReader::Read of the same file (the reading
//                 alone, no windows)
//   xml scan      a bare QXmlStreamReader pass over the same bytes (the reference: the parser)
// The goal is 200 ms for each of the window save and the window load.
//
// Run: build/bin/project_bench [rounds, default 7]
#include "mainwindow.h"
#include "mainwindowfixture.h"

#include "cprojectfile.h"
#include "cprojectreader.h"
#include "cprojectwriter.h"
#include "formtype.h"
#include "frmtrigger.h"
#include "frmvarplot.h"
#include "frmvarview.h"
#include "frmwriter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr double kGoalMs = 200.0;
constexpr int kWindowsPerKind = 25;
constexpr int kVariables = 100;

struct Figures
{
    const char *name;
    std::vector<double> ms;
    double Min() const { return *std::min_element(ms.begin(), ms.end()); }
    double Max() const { return *std::max_element(ms.begin(), ms.end()); }
    double Median() const
    {
        std::vector<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        const size_t mid = sorted.size() / 2;
        return sorted.size() % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2.0;
    }
};

template <class Work>
void Time(Figures &figures, Work work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    figures.ms.push_back(timer.nsecsElapsed() / 1e6);
}

void Fill(MainWindow *window)
{
    for (int w = 0; w < kWindowsPerKind; ++w) {
        const QString n = QString::number(w);
        window->CreateDock(FORM_VALUE, QStringLiteral("数值") + n, Qt::RightDockWidgetArea, -1);
        window->CreateDock(FORM_CURVE, QStringLiteral("曲线") + n, Qt::BottomDockWidgetArea, -1);
        window->CreateDock(FORM_TRIGGER, QStringLiteral("触发") + n, Qt::RightDockWidgetArea, -1);
        window->CreateDock(FORM_PARAMETER, QStringLiteral("参数") + n, Qt::RightDockWidgetArea, -1);
        auto *view = qobject_cast<FrmVarView *>(window->FindForm(FORM_VALUE, QStringLiteral("数值") + n));
        auto *plot = qobject_cast<FrmVarPlot *>(window->FindForm(FORM_CURVE, QStringLiteral("曲线") + n));
        auto *trigger = qobject_cast<FrmTrigger *>(window->FindForm(FORM_TRIGGER, QStringLiteral("触发") + n));
        auto *writer = qobject_cast<FrmWriter *>(window->FindForm(FORM_PARAMETER, QStringLiteral("参数") + n));
        TriggerParam param;
        for (int v = 0; v < kVariables; ++v) {
            const QString name = QStringLiteral("g_var_%1_%2").arg(w).arg(v);
            RttVarRow row;
            row.name = name;
            row.desc = QStringLiteral("变量 %1").arg(v);
            row.unit = QStringLiteral("mV");
            view->AddVar(row);
            plot->AddGraph(name, name, v % 4, QStringLiteral("#%1").arg(v * 2500, 6, 16, QLatin1Char('0')), v % 2);
            TriggerSampleVar sample;
            sample.name = name;
            param.vars << sample;
            writer->AddVar(name, row.desc, -v, v + 1, 0.5, QStringLiteral("#00ff00"));
        }
        trigger->SetTriggerConditions(param);
    }
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    MainWindowFixture::EnableTestPaths();
    const int rounds = argc > 1 ? qMax(1, atoi(argv[1])) : 7;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.orvane"));
    const QString plain = dir.filePath(QStringLiteral("plain.orvane"));

    MainWindowFixture fixture;
    fixture.window()->show();
    Fill(fixture.window());
    QString error;
    if (!fixture->SaveProj(path, &error)) {
        std::fprintf(stderr, "save failed: %s\n", qPrintable(error));
        return 1;
    }
    QByteArray text;
    CProjectFile::Load(path, text, &error);
    std::printf("project: %d windows x %d variables, %lld bytes\n", 4 * kWindowsPerKind, kVariables,
                static_cast<long long>(text.size()));

    Figures windowSave{"window save", {}}, fileSave{"file save (plain write)", {}}, windowLoad{"window load", {}},
        fileRead{"file read (no windows)", {}}, xmlScan{"xml scan (parser only)", {}};
    bool ok = true;
    for (int round = 0; round < rounds; ++round) {
        Time(windowSave, [&] { ok &= fixture->SaveProj(path, &error); });
        Time(fileSave, [&] {
            QFile file(plain);
            ok &= file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
        });
        // Until the windows are laid out and painted: work a window defers to its first show
        // (sliders of the rows in view, queued replots) belongs to the load.
        Time(windowLoad, [&] {
            ok &= fixture->LoadProj(path, &error);
            QCoreApplication::sendPostedEvents();
            fixture.window()->repaint();
        });
        Time(fileRead, [&] {
            QByteArray bytes;
            ProjectData project;
            ok &= CProjectFile::Load(path, bytes, &error) && CProjectReader::Read(bytes, GlobalParams(), project, &error);
        });
        Time(xmlScan, [&] {
            QXmlStreamReader xml(text);
            while (!xml.atEnd())
                xml.readNext();
            ok &= !xml.hasError();
        });
        QCoreApplication::processEvents(); // the closed windows' deferred deletions
    }
    if (!ok) {
        std::fprintf(stderr, "a round failed: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("%-26s %10s %10s %10s\n", "row (ms)", "min", "median", "max");
    for (const Figures *f : {&windowSave, &fileSave, &windowLoad, &fileRead, &xmlScan})
        std::printf("%-26s %10.2f %10.2f %10.2f\n", f->name, f->Min(), f->Median(), f->Max());
    std::printf("ratio window save / plain write: %.2f\n", windowSave.Median() / fileSave.Median());
    std::printf("ratio file read / xml scan:      %.2f\n", fileRead.Median() / xmlScan.Median());
    std::printf("goal: each under %.0f ms: save %s (median %.1f), load %s (median %.1f)\n", kGoalMs,
                windowSave.Median() < kGoalMs ? "met" : "MISSED", windowSave.Median(),
                windowLoad.Median() < kGoalMs ? "met" : "MISSED", windowLoad.Median());
    return 0;
}
