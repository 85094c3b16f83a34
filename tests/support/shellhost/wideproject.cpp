/*
 * Builds a large project for tests: a compiled model file full of global variables, and a main
 * window with many forms that refer to them. CompileModelFile and Fill take their names from
 * VarName, which is what ties the forms to the symbols. Every variable a form uses is in the model
 * only if the file was compiled with at least as many windows and variables as Fill is given.
 */
#include "wideproject.h"

#include "formtype.h"
#include "frmtab.h"
#include "frmtrigger.h"
#include "frmvarmap.h"
#include "frmvarplot.h"
#include "frmvarview.h"
#include "frmwriter.h"
#include "mainwindow.h"
#include "rttvarrow.h"
#include "triggerparam.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace WideProject {

QString VarName(int window, int variable)
{
    return QStringLiteral("g_var_%1_%2").arg(window).arg(variable);
}

// Returns the path of the executable, or an empty string with the reason in error, which may be
// null. Needs gcc on the search path.
QString CompileModelFile(const QString &folder, const QString &name, int windows, int variables,
                         QString *error)
{
    const QString source = QDir(folder).filePath(name + QStringLiteral(".c"));
    QByteArray text;
    for (int w = 0; w < windows; ++w) {
        for (int v = 0; v < variables; ++v)
            text += "int " + VarName(w, v).toLatin1() + ";\n";
    }
    text += "int main(void) { return 0; }\n";
    QFile file(source);
    // A short write counts as a failure too, since gcc would otherwise see a truncated source.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
        if (error)
            *error = QStringLiteral("cannot write %1").arg(source);
        return QString();
    }
    // Closing flushes the buffered text, so gcc reads the complete file.
    file.close();
    const QString elf = QDir(folder).filePath(name);
    QProcess gcc;
    gcc.setProcessChannelMode(QProcess::MergedChannels);
    gcc.start(QStringLiteral("gcc"), {QStringLiteral("-g"), QStringLiteral("-O0"), QStringLiteral("-no-pie"),
                                      QStringLiteral("-fno-pie"), source, QStringLiteral("-o"), elf});
    // Allows five minutes, as a wide model can be slow to compile. The merged channels put gcc's
    // diagnostics into the error text.
    if (!gcc.waitForFinished(300000) || gcc.exitStatus() != QProcess::NormalExit || gcc.exitCode() != 0) {
        if (error)
            *error = QStringLiteral("gcc failed: ") + QString::fromLocal8Bit(gcc.readAll());
        return QString();
    }
    return elf;
}

// The model is loaded before any form is made. Forms cycle through four kinds, and each title
// carries the window number so that FindForm can tell forms of the same kind apart.
void Fill(MainWindow *window, int windows, int variables, const QString &modelFile)
{
    if (!modelFile.isEmpty()) {
        window->GetFrmVarMap()->SetPathText(modelFile);
        window->GetFrmVarMap()->ReloadModelFile();
    }
    FrmTab *tabs = window->GetFrmTab();
    // Adds only the pages that are lacking, so a window that already has some keeps them.
    for (int page = tabs->count(); page < kPages; ++page)
        tabs->AddPage(FrmTab::DefaultTitle(page), true);
    for (int w = 0; w < windows; ++w) {
        const QString n = QString::number(w);
        // Each page gets one form of every kind in turn: windows 0 to 3 go to page 0, 4 to 7 to
        // the next, starting over after kPages.
        const int page = (w / 4) % kPages;
        MyWidget *form = nullptr;
        switch (w % 4) {
        case 0: {
            const QString title = QStringLiteral("数值") + n;
            window->CreateDock(FORM_VALUE, title, Qt::RightDockWidgetArea, page);
            auto *view = qobject_cast<FrmVarView *>(window->FindForm(FORM_VALUE, title));
            for (int v = 0; v < variables; ++v) {
                RttVarRow row;
                row.name = VarName(w, v);
                row.desc = QStringLiteral("变量 %1").arg(v);
                row.unit = QStringLiteral("mV");
                view->AddVar(row);
            }
            form = view;
            break;
        }
        case 1: {
            const QString title = QStringLiteral("曲线") + n;
            window->CreateDock(FORM_CURVE, title, Qt::BottomDockWidgetArea, page);
            auto *plot = qobject_cast<FrmVarPlot *>(window->FindForm(FORM_CURVE, title));
            for (int v = 0; v < variables; ++v) {
                const QString name = VarName(w, v);
                // Spreads the colours by index as six hex digits: variable 3 gives 7500, so
                // "#001d4c".
                plot->AddGraph(name, name, v % 4, QStringLiteral("#%1").arg(v * 2500, 6, 16, QLatin1Char('0')),
                               v % 2);
            }
            form = plot;
            break;
        }
        case 2: {
            const QString title = QStringLiteral("触发") + n;
            window->CreateDock(FORM_TRIGGER, title, Qt::RightDockWidgetArea, page);
            auto *trigger = qobject_cast<FrmTrigger *>(window->FindForm(FORM_TRIGGER, title));
            TriggerParam param;
            for (int v = 0; v < variables; ++v) {
                TriggerSampleVar sample;
                sample.name = VarName(w, v);
                param.vars << sample;
            }
            // Set once with the full list rather than per variable.
            trigger->SetTriggerConditions(param);
            form = trigger;
            break;
        }
        default: {
            const QString title = QStringLiteral("参数") + n;
            window->CreateDock(FORM_PARAMETER, title, Qt::RightDockWidgetArea, page);
            auto *writer = qobject_cast<FrmWriter *>(window->FindForm(FORM_PARAMETER, title));
            for (int v = 0; v < variables; ++v)
                writer->AddVar(VarName(w, v), QStringLiteral("变量 %1").arg(v), -v, v + 1, 0.5,
                               QStringLiteral("#00ff00"));
            form = writer;
            break;
        }
        }
        // The kinds share this step, so each case above must leave its form in the variable.
        window->MoveFormToPage(form, true, false, page);
    }
    // Leaves the first page in front, whichever page was filled last.
    tabs->setCurrentIndex(0);
}

} // namespace WideProject
