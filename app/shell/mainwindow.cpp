/*
 * Builds the main window, wires it up and takes it down again. Construction has two steps: the
 * constructor creates the layout, the left panel, the menus and the logo, and Init then starts the
 * analysis thread and connects the navigator and tab signals to the window. The destructor first
 * cuts off outside access, then stops timers, links and the analysis thread, and frees the form
 * last. Texts set in code instead of in the form sit in functions that changeEvent calls again, so
 * a language change reaches them too.
 */
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "anaworker.h"
#include "appmessagehandler.h"
#include "apppaths.h"
#include "customdockwidget.h"
#include "dockiconstyle.h"
#include "formtype.h"
#include "frmcmd.h"
#include "frmlog.h"
#include "frmnavigator.h"
#include "frmtab.h"
#include "frmsvd.h"
#include "frmvarmap.h"
#include "frmvarreg.h"
#include "frmvarset.h"
#include "linkmanager.h"
#include "screenfit.h"
#include "shellresources.h"
#include "skindlg.h"
#include "translations.h"
#include "varhandle.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSizePolicy>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QThread>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

constexpr int kRecentActions = 10;
constexpr int kLogoHeight = 32;
// Long enough to read a reason of a line or two after looking for it.
constexpr int kStatusMessageMs = 30000;

// The titles of the variable tabs at the left, in tab order: code, register and custom variables.
const char *const kVarTabs[] = {
    QT_TRANSLATE_NOOP("MainWindow", "代码变量"),
    QT_TRANSLATE_NOOP("MainWindow", "寄存器变量"),
    QT_TRANSLATE_NOOP("MainWindow", "自定义变量"),
};

// Object names, not shown texts: BuildSequenceMenu sets them and RetranslateSequenceMenu finds the
// actions by them, so they must stay the same in every language.
const char kSeqEditAction[] = "seqedit";
const char kSeqRunAction[] = "seqrun";

} // namespace

MainWindow::MainWindow(bool embedded, QWidget *parent)
    : QMainWindow(parent), m_embedded(embedded), ui(new Ui::MainWindow)
{
    InitShellResources();
    // Before any window of ours is made: the docks' title-bar icons are made once.
    CDockIconStyle::Install();
    m_mcpScope.SetEmbeddedMode(m_embedded);
    ui->setupUi(this);
    setWindowTitle(BaseTitle());

    // Read before the panels are built, because their texts go through tr(). A cancelled choice
    // loads nothing and leaves m_language at 0.
    const int language = CTranslations::GetLanguage(GetIniFile());
    if (language != CTranslations::LanguageCancelled) {
        m_language = language;
        LoadLanguage(language);
    }

    // The entries are made once and start hidden, in the same order in the menu and in
    // m_recentFileActs. Init calls updateRecentFileActions once the window is built.
    for (int i = 0; i < kRecentActions; ++i) {
        auto *action = new QAction(this);
        action->setVisible(false);
        ui->menufile->addAction(action);
        connect(action, &QAction::triggered, this, &MainWindow::openRecentFile);
        m_recentFileActs.append(action);
    }

    BuildStatusBar();

    // QSplitter scales these numbers to the space it has, so they act as shares: at 1200 pixels
    // the left group gets about 300 and the tabs about 900.
    ui->splitter->setSizes({250, 750});
    ui->splitter->setHandleWidth(4);
    ui->mainGroup->setMinimumWidth(180);
    m_frmTab = ui->mainTab;
    // removeTab only detaches a page and does not delete it, hence the explicit delete. Index 0 is
    // taken each time because the remaining pages move down.
    while (m_frmTab->count() > 0) {
        QWidget *page = m_frmTab->widget(0);
        m_frmTab->removeTab(0);
        delete page;
    }

    BuildLeftPanel();
    CreateSingleWindows();
    qApp->installEventFilter(new CScreenFitFilter(this));

    // Embedded, the window watches the events of the whole application and hides the exit, update,
    // MCP, language and skin entries. Only the standalone program registers the file type and gets
    // animated docks and grouped dragging.
    if (m_embedded) {
        qApp->installEventFilter(this);
        ui->actionexit->setVisible(false);
        ui->actionupdate->setVisible(false);
        ui->actionmcp->setVisible(false);
        ui->actionlanguage->setVisible(false);
        ui->actionskin->setVisible(false);
        setDockOptions(QMainWindow::AllowNestedDocks);
    } else {
        RegisterFileType();
        setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowNestedDocks
                       | QMainWindow::GroupedDragging);
    }
    ui->actionBuffer->setVisible(false);
    // The connect action turns into the disconnect action while connected: this entry, which
    // does nothing, would read the same beside it.
    ui->actiondisconnect->setVisible(false);

    BuildSequenceMenu();
    BuildLogo();
}

MainWindow::~MainWindow()
{
    // The MCP calls running on worker threads reach the window through g_mainWindow.
    m_mcpScope.StopAndWait();
    // From here on no message reaches this window, and nothing finds it through g_mainWindow.
    DetachMainWindow(this);
    // Removed before the waits below, so that events arriving during the teardown no longer pass
    // through eventFilter.
    if (m_embedded)
        qApp->removeEventFilter(this);
    StopUiTimer();
    StopCheckTimer();
    // A window that goes while connected (the embedded mode ends without a close) leaves no
    // cyclic reads behind it.
    if (IsConnected()) {
        // The timers stop before the links close, so no cyclic read starts on a closed link. The
        // release store pairs with the acquire load in IsConnected, which other threads may call.
        VarHandle::instance()->StopTimers();
        LinkManager::instance()->CloseAll();
        m_isConnected.store(false, std::memory_order_release);
    }
    // Null when Init never ran; then there is no worker to stop either.
    if (m_anaThread) {
        m_anaThread->quit();
        // quit takes effect only when the slot now running returns, so the wait is limited to 3
        // seconds. After a timeout neither object is deleted: destroying a QThread that still runs
        // aborts the program, and the worker would still be in use.
        if (m_anaThread->wait(3000)) {
            delete m_anaWorker;
            delete m_anaThread;
        }
        m_anaWorker = nullptr;
        m_anaThread = nullptr;
    }
    // Frees only the struct of pointers; the widgets are children of the window and go with it in
    // the base class destructor.
    delete ui;
}

void MainWindow::BuildStatusBar()
{
    m_foldButton = new QPushButton(this);
    m_foldButton->setFlat(true);
    m_foldButton->setIcon(QIcon(QStringLiteral(":/images/fold.png")));
    m_foldButton->setToolTip(tr("折叠导航栏"));
    // isHidden reads the group's own hide flag, not whether it is on screen, so the toggle is
    // right even while the window itself is not shown.
    connect(m_foldButton, &QPushButton::clicked, this,
            [this] { ui->mainGroup->setVisible(ui->mainGroup->isHidden()); });
    m_statusLabel = new QLabel(this);
    ShowStatus([] { return tr("已就绪"); });
    statusBar()->addWidget(m_foldButton);
    statusBar()->addWidget(m_statusLabel);
}

void MainWindow::ShowStatusMessage(const QString &text)
{
    // A temporary message covers the fold button and the status label; both come back when the 30
    // seconds are over.
    statusBar()->showMessage(text, kStatusMessageMs);
}

void MainWindow::ShowStatus(std::function<QString()> text)
{
    // Keeps the function rather than its result, so changeEvent can build the text again in the
    // new language. Whatever the function captures must therefore stay valid until the next
    // ShowStatus.
    m_statusText = std::move(text);
    m_statusLabel->setText(m_statusText());
}

void MainWindow::BuildLeftPanel()
{
    ui->mainGroup->setFlat(true);
    auto *layout = new QVBoxLayout(ui->mainGroup);
    layout->setObjectName(QStringLiteral("MainGroupLayout"));
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    m_mainGroupSplitter = new QSplitter(Qt::Vertical, ui->mainGroup);
    m_mainGroupSplitter->setObjectName(QStringLiteral("MainGroupSplitter"));
    layout->addWidget(m_mainGroupSplitter);

    m_frmNavigator = new FrmNavigator(m_mainGroupSplitter);
    m_frmNavigator->setObjectName(QStringLiteral("FrmNavi"));
    m_mainGroupSplitter->addWidget(m_frmNavigator);

    m_varTabs = new QTabWidget(m_mainGroupSplitter);
    m_varTabs->setObjectName(QStringLiteral("TabVar"));
    m_varTabs->setTabPosition(QTabWidget::South);

    m_frmVarMap = new FrmVarMap;
    m_frmVarMap->setObjectName(QStringLiteral("FrmVarMap"));
    m_frmVarReg = new FrmVarReg;
    m_frmVarReg->setObjectName(QStringLiteral("FrmVarReg"));
    m_frmVarSet = new FrmVarSet;
    m_frmVarSet->setObjectName(QStringLiteral("FrmVarSet"));
    // The tabs are added without titles, in the order of kVarTabs; RetranslateLeftPanel fills them
    // in right after, so the titles are set in one place.
    for (MyWidget *form : {static_cast<MyWidget *>(m_frmVarMap), static_cast<MyWidget *>(m_frmVarReg),
                           static_cast<MyWidget *>(m_frmVarSet)})
        m_varTabs->addTab(form, QString());
    RetranslateLeftPanel();

    m_mainGroupSplitter->addWidget(m_varTabs);
    m_mainGroupSplitter->setSizes({500, 500});
    m_mainGroupSplitter->setHandleWidth(4);
}

void MainWindow::RetranslateLeftPanel()
{
    m_frmNavigator->setWindowTitle(tr("导航窗口"));
    MyWidget *const forms[] = {m_frmVarMap, m_frmVarReg, m_frmVarSet};
    // forms and kVarTabs are paired by index, so a new tab needs an entry at the same position in
    // both, and a higher loop limit. The tab itself is looked up by its widget, not by i.
    for (int i = 0; i < 3; ++i) {
        const QString title = tr(kVarTabs[i]);
        forms[i]->setWindowTitle(title);
        m_varTabs->setTabText(m_varTabs->indexOf(forms[i]), title);
    }
}

void MainWindow::BuildSequenceMenu()
{
    // The actions start with empty texts, which RetranslateSequenceMenu supplies here and after
    // each language change.
    m_seqMenu = new QMenu(this);
    m_seqMenu->addAction(QString(), this, &MainWindow::slotFlowDesign)->setObjectName(QLatin1String(kSeqEditAction));
    m_seqMenu->addAction(QString(), this, &MainWindow::slotFlowRunner)->setObjectName(QLatin1String(kSeqRunAction));
    RetranslateSequenceMenu();
    ui->actionseq->setMenu(m_seqMenu);
}

void MainWindow::RetranslateSequenceMenu()
{
    if (auto *edit = m_seqMenu->findChild<QAction *>(QLatin1String(kSeqEditAction)))
        edit->setText(tr("序列化编辑"));
    if (auto *run = m_seqMenu->findChild<QAction *>(QLatin1String(kSeqRunAction)))
        run->setText(tr("序列化执行"));
}

void MainWindow::BuildLogo()
{
    m_logoImage.load(QStringLiteral(":/images/logo.png"));
    m_logoLabel = new QLabel(this);
    m_logoLabel->setObjectName(QStringLiteral("logoLabel"));
    const QString site = QLatin1String(kMakerSite);
    // Scales the width to the fixed height and keeps the proportions: an image of 200 by 64 gives
    // 200 * 32 / 64 = 100. Multiplying first keeps the integer division from losing precision
    // early. An image that did not load falls back to a square of 32, which also avoids a division
    // by zero.
    int width = kLogoHeight;
    if (!m_logoImage.isNull() && m_logoImage.height() > 0)
        width = m_logoImage.width() * kLogoHeight / m_logoImage.height();
    m_logoLabel->setTextFormat(Qt::RichText);
    m_logoLabel->setText(QStringLiteral("<a href=\"%1\"><img src=\":/images/logo.png\" width=\"%2\" height=\"%3\"></a>")
                             .arg(site.toHtmlEscaped())
                             .arg(width)
                             .arg(kLogoHeight));
    m_logoLabel->setOpenExternalLinks(true);
    m_logoLabel->setToolTip(site);

    // The empty widget takes up all spare width and so pushes the logo to the far end of the tool
    // bar.
    auto *spacer = new QWidget(ui->toolBarLogo);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    ui->toolBarLogo->addWidget(spacer);
    ui->toolBarLogo->addWidget(m_logoLabel);
    ui->toolBarLogo->setMovable(false);
    // With this action disabled, the user cannot hide the logo bar through the window's context
    // menu.
    ui->toolBarLogo->toggleViewAction()->setEnabled(false);
}

void MainWindow::Init()
{
    m_anaWorker = new AnaWorker;
    m_anaThread = new QThread;
    m_anaThread->setObjectName(QStringLiteral("AnalysisThread"));
    // Qt picks the delivery when a signal is emitted. As the worker is moved to m_anaThread below,
    // signals emitted on the GUI thread are queued and both slots run on the analysis thread. The
    // worker is created without a parent because moveToThread refuses an object that has one.
    connect(this, &MainWindow::sigAnaData, m_anaWorker, &AnaWorker::doAna);
    connect(this, &MainWindow::sigCheckAxf, m_anaWorker, &AnaWorker::checkAxf);
    QPointer<FrmVarMap> varMap = m_frmVarMap;
    m_anaWorker->SetModelFileCheck([varMap] { return varMap && varMap->IsModelFileChanged(); });
    m_anaWorker->moveToThread(m_anaThread);
    m_anaThread->start(QThread::InheritPriority);

    connect(ui->menubar, &QMenuBar::triggered, this, &MainWindow::actionTriggered);

    connect(m_frmNavigator, &FrmNavigator::showWindow, this, &MainWindow::RaiseWindow);
    connect(m_frmNavigator, &FrmNavigator::hideWindow, this, &MainWindow::HideWindow);
    connect(m_frmNavigator, &FrmNavigator::closeWindow, this, &MainWindow::CloseWindow);
    connect(m_frmNavigator, &FrmNavigator::modiWindow, this, &MainWindow::ModiWindow);
    connect(m_frmNavigator, &FrmNavigator::newWindow, this, &MainWindow::NewWindow);
    connect(m_frmTab, &FrmTab::pageChecked, this, &MainWindow::OnPageChecked);
    connect(m_frmTab, &FrmTab::pageRemoved, this, &MainWindow::SyncFormPages);

    LinkManager::instance();
    updateRecentFileActions();
    skindlg::LoadAppStyle(GetIniFile());
    skindlg::LoadAppFont(GetIniFile(), QString());
    StartCheckTimer();
}

QString MainWindow::BaseTitle()
{
    return QStringLiteral("orvane v1.5.0");
}

void MainWindow::UpdateWindowTitle()
{
    setWindowTitle(BaseTitle() + QLatin1Char(' ') + m_projPath);
}

void MainWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        // Resets every text that comes from the form, so it must run before the steps below, which
        // put back what the code had changed.
        ui->retranslateUi(this);
        setWindowTitle(BaseTitle());
        // The form's texts are those of the disconnected state: the connect action must keep
        // telling connect from disconnect.
        ApplyConnLook(IsConnected());
        // The texts this window set itself follow; a loaded project's title comes back too.
        if (!m_projPath.isEmpty())
            UpdateWindowTitle();
        m_foldButton->setToolTip(tr("折叠导航栏"));
        // Calling an empty std::function throws, so the text is rebuilt only once ShowStatus has
        // stored one.
        if (m_statusText)
            m_statusLabel->setText(m_statusText());
        RetranslateLeftPanel();
        RetranslateSingleWindows();
        RetranslateSequenceMenu();
    }
}

QList<QAction *> MainWindow::RecentFileActions() const
{
    // Returns a copy of the list, but the actions in it still belong to the window and must not be
    // deleted by the caller.
    return m_recentFileActs;
}

void MainWindow::AppendLog(int type, const QString &text)
{
    if (m_frmLog)
        m_frmLog->AppendLog(type, text);
}
