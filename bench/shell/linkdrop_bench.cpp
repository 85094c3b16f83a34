// How soon a failing link is shown dropped, on the user's road: the real main window connected
// over the TCP-client link to the simulated target program through a proxy that starts to spoil
// every reply (garbage, a stall after half a frame, wrong sequence numbers, the connection
// closed mid-frame), a value window watching two variables, and an agent polling the connection
// state and the watched values over MCP meanwhile, as in the program. Each round is timed from
// the first reply the proxy spoils to the moment the window shows the link dropped (the
// connected flag cleared, with the status bar and the tools), on the GUI thread's own event
// loop. The goal: within 2 s of the first failed transfer.
//
// Run: build/bin/linkdrop_bench [rounds per fault, default 5] [agent: 1 polls, 0 none]
#include "faultproxy.h"
#include "formtype.h"
#include "frmvarview.h"
#include "globalparams.h"
#include "linktype.h"
#include "loopbackpeers.h"
#include "mainwindow.h"
#include "mainwindowfixture.h"
#include "mcpscope.h"
#include "mcpsettings.h"
#include "pollingagent.h"
#include "simsymbols.h"
#include "simtargetrunner.h"
#include "vardef.h"
#include "varhandle.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QLoggingCategory>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr double kGoalMs = 2000.0;
constexpr int kHangMs = 60000;

struct FaultRow
{
    const char *name;
    CFaultProxy::Fault fault;
};

const FaultRow kFaults[] = {
    {"garbage replies", CFaultProxy::GARBAGE},
    {"stall after half a frame", CFaultProxy::STALL_HALF},
    {"wrong sequence number", CFaultProxy::WRONG_SEQUENCE},
    {"close mid-frame", CFaultProxy::CLOSE_MID_FRAME},
};

// Runs the event loop until done() holds; false after kHangMs.
template <typename Done>
bool Spin(Done done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > kHangMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

// The watched counter has a sample newer than the link's failure budget.
bool Fresh()
{
    VarHandle *engine = VarHandle::instance();
    QMutexLocker lock(&engine->Mutex());
    const VarDef *counter = engine->FindViewVar(QStringLiteral("g_counter"));
    return counter && counter->SampleAgeMs() >= 0 && !counter->IsStale(0);
}

double Percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t at = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[at];
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    const bool polling = argc > 2 ? atoi(argv[2]) != 0 : true;
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false\n*.warning=false"));
    MainWindowFixture::EnableTestPaths();

    CSimTargetRunner target;
    QString error;
    if (!target.Start({QStringLiteral("--listen"), QStringLiteral("0")}, error)) {
        std::fprintf(stderr, "cannot start the simulated target: %s\n", qPrintable(error));
        return 1;
    }
    CFaultProxy proxy;
    if (!proxy.Start(QStringLiteral("127.0.0.1"), target.Port(), error)) {
        std::fprintf(stderr, "cannot start the proxy: %s\n", qPrintable(error));
        return 1;
    }
    g_globalParams = GlobalParams();
    g_globalParams.linkType = LINK_TCP_CLIENT;
    g_globalParams.remoteIP = QStringLiteral("127.0.0.1");
    g_globalParams.remotePort = QString::number(proxy.Port());

    MainWindowFixture fixture;
    MainWindow *window = fixture.window();
    AddSimSymbols(window);
    window->CreateDock(FORM_VALUE, QStringLiteral("数值1"), Qt::RightDockWidgetArea, -1);
    auto *view = qobject_cast<FrmVarView *>(window->FindForm(FORM_VALUE, QStringLiteral("数值1")));
    view->AddVars({QStringLiteral("g_counter"), QStringLiteral("g_gain")});
    window->resize(1200, 800);
    window->show();

    CMcpSettings settings(fixture.settingsFile());
    settings.SetEnabled(true);
    settings.SetPort(FreePort());
    const QByteArray key = settings.ApiKey().toUtf8();
    window->StartMcpFromSettings();
    const quint16 port = window->GetMcpScope().ServerPort();
    if (port == 0) {
        std::fprintf(stderr, "the MCP service does not listen\n");
        return 1;
    }
    std::unique_ptr<CPollingAgent> agent;
    if (polling) {
        const QJsonObject one{{QStringLiteral("name"), QStringLiteral("g_counter")}};
        const QJsonObject list{{QStringLiteral("names"), QJsonArray{QStringLiteral("g_counter"), QStringLiteral("g_gain")}}};
        agent = std::make_unique<CPollingAgent>(port, key, [one, list](McpToolClient &client) {
            client.Call(QStringLiteral("get-connection-status"));
            client.Call(QStringLiteral("read-var"), one);
            client.Call(QStringLiteral("read-var-list"), list);
            return 0;
        });
    }

    std::printf("linkdrop_bench: from the first spoilt reply to the drop shown, %d rounds a fault, %s\n",
                rounds, polling ? "an agent polling over MCP" : "no agent");
    std::printf("%-26s %10s %10s %10s %12s\n", "fault", "median ms", "max ms", "goal ms", "max / goal");
    double worst = 0;
    for (const FaultRow &row : kFaults) {
        std::vector<double> shown;
        for (int round = 0; round < rounds; ++round) {
            proxy.SetFault(CFaultProxy::PASS);
            if (!window->IsConnected() && !window->DoConnect()) {
                std::fprintf(stderr, "no connection to the simulated target\n");
                return 1;
            }
            if (!Spin([] { return Fresh(); })) {
                // What the window and the proxy were left in, for the one who reads the failure.
                VarHandle *engine = VarHandle::instance();
                qint64 age = -1;
                {
                    QMutexLocker lock(&engine->Mutex());
                    if (const VarDef *counter = engine->FindViewVar(QStringLiteral("g_counter")))
                        age = counter->SampleAgeMs();
                }
                std::fprintf(stderr,
                             "no fresh values on the link before a round of \"%s\": connected %d, "
                             "the counter's last sample %lld ms old, the proxy accepted %d connections, %d open\n",
                             row.name, window->IsConnected() ? 1 : 0, static_cast<long long>(age),
                             proxy.Accepted(), proxy.Open());
                return 1;
            }
            QElapsedTimer clock;
            proxy.SetFault(row.fault);
            clock.start();
            if (!Spin([window] { return !window->IsConnected(); })) {
                std::fprintf(stderr, "%s: the link was not dropped\n", row.name);
                return 1;
            }
            const qint64 elapsed = clock.elapsed();
            const int first = proxy.MsToFirstFault();
            if (first < 0) {
                std::fprintf(stderr, "%s: the fault met no reply\n", row.name);
                return 1;
            }
            shown.push_back(double(elapsed - first));
        }
        const double median = Percentile(shown, 0.5);
        const double max = *std::max_element(shown.begin(), shown.end());
        worst = std::max(worst, max);
        std::printf("%-26s %10.0f %10.0f %10.0f %12.2f\n", row.name, median, max, kGoalMs, max / kGoalMs);
    }
    proxy.SetFault(CFaultProxy::PASS);
    agent.reset();
    if (window->IsConnected())
        window->DoDisConnect();
    std::printf("worst %.0f ms against the goal of %.0f ms: %.2f of the goal, %s\n", worst, kGoalMs,
                worst / kGoalMs, worst <= kGoalMs ? "met" : "missed");
    return 0;
}
