/*
 * Takes the program from its command line to its exit code, either as a normal desktop program or
 * embedded in a host. Settings that Qt reads while the application object is made come first, then
 * the application, the main window, the project and the event loop. In normal mode a second
 * instance hands over its arguments and leaves before a window is made. In embedded mode the
 * session runs through signals between the client and the window: host context, attach request,
 * attached, ready. The teardown at the end runs in a fixed order, with the data directory lease
 * released last.
 */
#include "orvanestartup.h"

#include "appmessagehandler.h"
#include "apppaths.h"
#include "cplotdata.h"
#include "ctermsignals.h"
#include "datadirectorylock.h"
#include "embeddedlaunchoptions.h"
#include "embeddedlog.h"
#include "functool.h"
#include "graphparam.h"
#include "mainwindow.h"
#include "moduletable.h"
#include "secondinstance.h"
#include "shellresources.h"
#include "singleapplication.h"
#include "startupsteps.h"
#include "tavrinembedded.h"
#include "translations.h"
#include "vardef.h"

#include <QApplication>
#include <QByteArray>
#include <QFont>
#include <QIcon>
#include <QList>
#include <QSplashScreen>
#include <QTimer>
#include <QVector>

#include <cstdlib>
#include <memory>

namespace {

constexpr int kSplashWaitMs = 100;

// QCoreApplication::exit has no effect before the event loop runs. The zero timer holds the
// request until it does, and also lets the calling handler finish first.
void QuitFromEventLoop(int code = 0)
{
    QTimer::singleShot(0, qApp, [code] { QCoreApplication::exit(code); });
}

void RegisterMetaTypes()
{
    // Registration by name lets these types be carried as arguments of queued signals, which Qt
    // looks up by the spelled type name.
    qRegisterMetaType<CPlotData>("CPlotData");
    qRegisterMetaType<enumXTag>("enumXTag");
    qRegisterMetaType<QList<VarDef *>>("QList<VarDef*>");
    qRegisterMetaType<QVector<int>>("QVector<int>");
}

// The UI font: where the family is missing, the CJK fonts of the system stand in for it.
void SetAppFont()
{
    const QString family = QObject::tr("微软雅黑");
    QFont::insertSubstitutions(family, {QStringLiteral("Microsoft YaHei"), QStringLiteral("WenQuanYi Micro Hei"),
                                        QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Droid Sans Fallback")});
    QApplication::setFont(QFont(family, 8));
}

// The thirteen connections between the embedded client and the main window.
void WireEmbeddedSession(MainWindow *window, TavrinEmbedded *client, quint16 *mcpPort, QByteArray *mcpToken)
{
    // The receiver is also the context object of the lambda, so the connection ends when either
    // side is destroyed.
    QObject::connect(window, &MainWindow::embeddedResourceContextChanged, client,
                     [client](const QJsonObject &context) { client->sendResourceContextChanged(context); });
    QObject::connect(
        window, &MainWindow::embeddedResourceContextFailed, client,
        [client](const QString &error) {
            client->sendError(QStringLiteral("RESOURCE_CONTEXT_FAILED"), QStringLiteral("resource_context"), error, false);
            QuitFromEventLoop();
        },
        Qt::DirectConnection);
    // The order matters: port and token are stored first because the attached handler reads them,
    // and the window gets its appearance and native handle before that handle is sent to the host.
    // winId creates the native window if there is none yet.
    QObject::connect(
        client, &TavrinEmbedded::hostContextReceived, window,
        [window, client, mcpPort, mcpToken](const QString &theme, const QString &language, ushort port,
                                            const QByteArray &token) {
            *mcpPort = port;
            *mcpToken = token;
            window->ApplyHostAppearance(theme, language);
            const WId id = window->winId();
            window->SetHostWindowId(id);
            client->sendAttachRequest(quintptr(id));
        },
        Qt::DirectConnection);
    QObject::connect(client, &TavrinEmbedded::appearanceChanged, window, &MainWindow::ApplyHostAppearance);
    QObject::connect(
        client, &TavrinEmbedded::attached, window,
        [window, client, mcpPort, mcpToken](int, int, int, int) {
            // The return value is the port really bound, and 0 means failure. Only after a
            // successful start is the host told ready, with that port and the current resource
            // context.
            const quint16 bound = window->StartHostMcp(*mcpPort, *mcpToken);
            if (bound != 0) {
                client->sendReady(bound, window->BuildResourceContext());
                return;
            }
            client->sendError(QStringLiteral("MCP_START_FAILED"), QStringLiteral("mcp_start"),
                              QStringLiteral("Orvane MCP server failed to start"), false);
            QuitFromEventLoop();
        },
        Qt::DirectConnection);
    QObject::connect(client, &TavrinEmbedded::visibilityChanged, window,
                     [window](bool visible, const QString &) { window->SetEmbeddedVisible(visible); });
    // Queued, so the window is activated only after the client has returned from emitting the
    // request. The request id goes back with the result so that the host can match the two.
    QObject::connect(
        client, &TavrinEmbedded::focusRequested, window,
        [window, client](const QString &requestId) { client->sendFocusChanged(requestId, window->ActivateForHost()); },
        Qt::QueuedConnection);
    // The close request gives no direct answer here; the acknowledgement follows from
    // embeddedShutdownReady or embeddedShutdownRefused below.
    QObject::connect(client, &TavrinEmbedded::shutdownRequested, window,
                     [window](const QString &, uint) { window->HostCloseRequest(); });
    // After the acknowledgement the host's shutdown is complete: the process ends.
    QObject::connect(window, &MainWindow::embeddedShutdownReady, client, [window, client]() {
        client->sendShutdownAck(true);
        QuitFromEventLoop(window->ExitCode());
    });
    QObject::connect(window, &MainWindow::embeddedShutdownRefused, client,
                     [client]() { client->sendShutdownAck(false); });
    QObject::connect(window, &MainWindow::embeddedCloseRequested, client,
                     [client]() { client->sendCloseRequested(QStringLiteral("user")); });
    QObject::connect(client, &TavrinEmbedded::closeResponseReceived, window,
                     [window](const QString &, const QString &decision) { window->OnHostCloseResponse(decision); });
    // The host was given the window's handle in the attach request, so a changed handle makes that
    // one stale. The session is ended with an error and not attached again.
    QObject::connect(window, &MainWindow::embeddedWindowIdChanged, client, [client]() {
        writeEmbeddedLog("ERROR", QStringLiteral("Embedded main window handle changed"));
        client->sendError(QStringLiteral("HWND_CHANGED"), QStringLiteral("window_lifecycle"),
                          QStringLiteral("Orvane native window handle changed"), false);
        QuitFromEventLoop();
    });
    QObject::connect(
        client, &TavrinEmbedded::protocolFailed, window,
        [](const QString &failure) {
            writeEmbeddedLog("ERROR", QStringLiteral("Embedded protocol failed: %1").arg(failure));
            PrintError(failure);
            QuitFromEventLoop();
        },
        Qt::DirectConnection);
}

const char kNoDisplay[] =
    "orvane needs a display: start it on a desktop, or with QT_QPA_PLATFORM=offscreen to run without a screen";

// Whether the windowing system can be reached. Without a display the platform plugin would end
// the process with an abort; the user is told what is missing instead.
bool DisplayAvailable(const QStringList &arguments)
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // An explicitly chosen platform, such as offscreen, may need no display, so the display
    // variables are not asked about then.
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || arguments.contains(QStringLiteral("-platform")))
        return true;
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
#else
    Q_UNUSED(arguments)
    return true;
#endif
}

// While the application object is made: a platform that cannot start (a display named but not
// reachable) ends the process with its reason and status 1, not an abort.
void StartupFatalHandler(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    PrintError(text);
    // Lesser messages are only printed and the start goes on. For a fatal one, _Exit ends the
    // process at once, without running destructors or exit handlers while the application object
    // is half built.
    if (type == QtFatalMsg) {
        PrintError(QString::fromLatin1(kNoDisplay));
        std::_Exit(1);
    }
}

} // namespace

int RunOrvane(int &argc, char **argv)
{
    // Copied before the application object exists, because QApplication removes the options it
    // recognises from argc and argv. Later steps read this list, not argv.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    EmbeddedLaunchOptions options;
    DataDirectoryLease lease;
    QString error;
    CTermSignals::IgnoreFileSizeLimit();

    if (!parseLaunchOptions(arguments, &options, &error)) {
        // With parsing failed, the raw argument decides whether the failure also goes to the
        // embedded log.
        if (arguments.contains(QStringLiteral("--vyt_ai_embedded")))
            writeEmbeddedLog("ERROR", QStringLiteral("Embedded startup failed at parse_arguments: %1").arg(error));
        PrintError(error);
        return 2;
    }
    SetEmbeddedDataDir(options.dataDir);
    const bool embedded = options.embedded;

    if (embedded) {
        // The lease is declared at function scope so that it outlasts the window and the
        // application; it is released explicitly at the end.
        if (!prepareDataDirectory(options.dataDir, int(options.dataSchemaVersion), &lease, &error)) {
            writeEmbeddedLog("ERROR", QStringLiteral("Embedded startup failed at prepare_data_directory: %1").arg(error));
            PrintError(error);
            return 2;
        }
        if (!initializeDpiAwareness(&error)) {
            writeEmbeddedLog("ERROR", QStringLiteral("Embedded startup failed at initialize_dpi: %1").arg(error));
            PrintError(error);
            return 2;
        }
        // Like the rounding policy below, this attribute takes effect only when set before the
        // application object is made.
        QCoreApplication::setAttribute(Qt::AA_DisableHighDpiScaling);
        qputenv("TAVRIN_ORVANE_BUNDLED_RUNTIME_ONLY", "1");
        restrictLibrarySearch();
    } else {
        // A termination request asks the main window to close; one that arrives during the
        // start is handled once the event loop runs.
        CTermSignals::Install();
    }
    // PassThrough keeps fractional scale factors: a screen at 150 percent is drawn at 1.5 and not
    // rounded to 2.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);

    if (!DisplayAvailable(arguments)) {
        PrintError(QString::fromLatin1(kNoDisplay));
        return 1;
    }
    std::unique_ptr<QApplication> app;
    SingleApplication *single = nullptr;
    // The handler covers only the construction of the application object, where the platform
    // plugin is loaded; the previous one is put back right after.
    const QtMessageHandler previousHandler = qInstallMessageHandler(StartupFatalHandler);
    if (embedded) {
        app.reset(new QApplication(argc, argv));
    } else {
        // The unique_ptr owns the object; single is a second view of it for the instance calls. It
        // stays null in embedded mode, which therefore skips the check for a running instance.
        single = new SingleApplication(argc, argv, MODULE_ORVANE);
        app.reset(single);
    }
    qInstallMessageHandler(previousHandler);
    if (single && IsOtherInstanceRunning(*single))
        return HandOverToRunningInstance(*single, arguments) ? 0 : 1;

    if (embedded) {
        // In embedded mode the host decides when the program ends, so closing the last window must
        // not stop the event loop.
        app->setQuitOnLastWindowClosed(false);
        writeEmbeddedLog("INFO", QStringLiteral("Embedded startup validation completed"));
        QObject::connect(app.get(), &QGuiApplication::lastWindowClosed, [] {
            writeEmbeddedLog("INFO", QStringLiteral("Embedded Qt last window closed; host lifecycle remains active"));
        });
        QObject::connect(app.get(), &QCoreApplication::aboutToQuit,
                         [] { writeEmbeddedLog("INFO", QStringLiteral("Embedded Qt application is about to quit")); });
    }

    InitShellResources();
    QCoreApplication::setApplicationVersion(QStringLiteral("1.5.0.beta6"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/images/orvane.png")));
    SetAppFont();
    app->setStyleSheet(QStringLiteral("QDockWidget {border: 5px solid black;}"));

    QSplashScreen *splash = nullptr;
    if (!embedded) {
        splash = new QSplashScreen(QPixmap(QStringLiteral(":images/backgroud.png")), Qt::WindowStaysOnTopHint);
        splash->show();
        splash->showMessage(QObject::tr("Loading orvane..."), Qt::AlignTop | Qt::AlignLeft, Qt::white);
    }

    RegisterMetaTypes();
    qInstallMessageHandler(appMessageHandler);
    // Loaded before the main window is made, so the texts it translates while being built can
    // already use them.
    CTranslations::LoadTranslations(0);

    auto *window = new MainWindow(embedded);
    AttachMainWindow(window);
    window->Init();

    // From here a termination request closes the window, also while the start waits on a
    // question (its event loop reports the request) or reads a project (which then stops).
    std::unique_ptr<CTermSignals> termSignals;
    if (!embedded) {
        termSignals.reset(new CTermSignals);
        QObject::connect(termSignals.get(), &CTermSignals::terminationRequested, window,
                         &MainWindow::SystemCloseRequest);
    }

    // Agents reach the program before anything asks the user (a project refused at the start,
    // a question of its load): a box nobody closes must not keep them out.
    if (!embedded)
        window->StartMcpFromSettings();

    if (!embedded) {
        window->showMaximized();
        FuncTool::DoDelay(kSplashWaitMs);
        splash->finish(window);
        splash->close();
    }

    if (window->IsClosed()) {
        // Closed by a termination request during the start: nothing more to open.
    } else if (!embedded && arguments.size() > 1) {
        window->OpenProj(arguments.at(1));
        bool ok = false;
        // Opening a project with "1" as the second argument also connects; "01" does too, since
        // the text is read as a decimal number. With "2" or "x" the project is only opened. toUInt
        // sets ok before the last operand reads it.
        if (arguments.size() > 2 && arguments.at(2).toUInt(&ok, 10) == 1 && ok)
            window->DoConnect();
    } else {
        // Embedded mode comes here whatever its arguments are, since those are launch options and
        // not a project path.
        window->OpenLastProj();
    }

    // Recovery files that a close without a user left are named once the window runs.
    QTimer::singleShot(0, window, &MainWindow::AnnounceRecoveryFiles);
    // The announcements wait on zero timers so that they do not hold up the rest of the start. The
    // window is their context object, so deleting it drops those still pending.
    QTimer::singleShot(0, window, &MainWindow::AnnounceSettingsRefusal);
    QTimer::singleShot(0, window, &MainWindow::AnnounceUnsavedMcpKey);

    TavrinEmbedded *client = nullptr;
    // The session handlers keep pointers to these two locals, so they must stay in this scope for
    // as long as the client can signal.
    quint16 mcpPort = 0;
    QByteArray mcpToken;
    if (!embedded) {
        window->StartUpdateCheck(false, false);
        window->GetUdpServer().StartFromSettings(GetIniFile());
        // Connected only now, after the project step, and queued, so a message from another start
        // is handled from the event loop.
        QObject::connect(single, &SingleApplication::bytesAvailable, window, &MainWindow::receiveMessage,
                         Qt::QueuedConnection);
    } else {
        client = new TavrinEmbedded(options);
        // Wired before connecting, so that no signal of the host's first messages is missed.
        WireEmbeddedSession(window, client, &mcpPort, &mcpToken);
        client->connectToHost();
    }

    // A window closed during the start (its close could not reach an event loop yet) ends the
    // program here.
    const int code = window->IsClosed() ? window->ExitCode() : app->exec();
    if (embedded)
        writeEmbeddedLog("INFO", QStringLiteral("Embedded Qt event loop exited with code %1").arg(code));

    // The signal source goes first because it targets the window. The window goes before the
    // client, which its connections call, and all widgets must be gone before the application
    // object.
    termSignals.reset();
    DetachMainWindow(window);
    delete window;
    delete client;
    // Null in embedded mode, where deleting it does nothing.
    delete splash;
    app.reset();
    // Released after the window and the application are destroyed, so the data directory stays
    // held while their destructors run.
    lease.release();
    return code;
}
