/*
 * Creates, finds, moves, hides and closes the dock windows of the main window and its tab pages. A
 * window is a form inside a CustomDockWidget: the form carries type, title and page, while the
 * dock's parent tells which main window holds it. Some windows are made once at start and are only
 * hidden afterwards; the others stand in one list per kind and are found there by title. When a
 * window appears, disappears or changes page, events tell the engine that the watched set changed
 * and tell the main window that RTT is to start or may stop.
 */
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "customdockwidget.h"
#include "formparticipation.h"
#include "formtype.h"
#include "frmcmd.h"
#include "frmlog.h"
#include "frmmotor.h"
#include "frmnavigator.h"
#include "frmrecorder.h"
#include "frmrtt.h"
#include "frmsvd.h"
#include "frmtab.h"
#include "frmtrigger.h"
#include "frmvarplot.h"
#include "frmvarreg.h"
#include "frmvarview.h"
#include "frmwriter.h"
#include "irttwindowhost.h"
#include "mwindow.h"
#include "prompter.h"
#include "qcustomevent.h"
#include "varhandle.h"

#include <QDataStream>
#include <QDateTime>
#include <QPointer>
#include <QScreen>
#include <QDebug>
#include <QToolBar>

#include <algorithm>
#include <atomic>

namespace {

// Relies on setWidget making the dock the form's parent. A null form gives null, so the result of
// a failed search can be passed straight in.
CustomDockWidget *DockOf(const QWidget *form)
{
    return form ? qobject_cast<CustomDockWidget *>(form->parentWidget()) : nullptr;
}

// The main window (the main one or a tab page) that holds the dock.
QMainWindow *HostOf(const QDockWidget *dock)
{
    return dock ? qobject_cast<QMainWindow *>(dock->parentWidget()) : nullptr;
}

// Returns the first match, which is enough because CreateNewWindow refuses a title already used in
// one of the lists.
template <class Form>
Form *FindByTitle(const QList<Form *> &forms, const QString &title)
{
    for (Form *form : forms) {
        if (form->windowTitle() == title)
            return form;
    }
    return nullptr;
}

// The cast only gives the pointer the list's type for the comparison. A form that is null or of
// another kind is not in the list, and the result is false.
template <class Form>
bool RemoveForm(QList<Form *> &forms, MyWidget *form)
{
    return forms.removeOne(static_cast<Form *>(form));
}

bool IsRttType(int type)
{
    return type == FORM_RTT_TERMINAL || type == FORM_RTT_DATA;
}

// The single windows whose showing starts the RTT machinery.
bool ShowNotifiesRtt(int type)
{
    return IsRttType(type) || type == FORM_MOTOR;
}

// The single windows made at start and their titles. A title is shown in the current language;
// the windows' object names, by which saved layouts find them, are the untranslated texts.
struct SingleWindow
{
    int type;
    const char *title;
};

// Creation, retranslation and the renaming in saved layouts all walk this table. The translation
// context must be MainWindow, as the titles are looked up with that class's tr().
constexpr SingleWindow kSingleWindows[] = {
    {FORM_RTT_TERMINAL, QT_TRANSLATE_NOOP("MainWindow", "RTT命令行")},
    {FORM_RTT_DATA, QT_TRANSLATE_NOOP("MainWindow", "RTT数据")},
    {FORM_MOTOR, QT_TRANSLATE_NOOP("MainWindow", "电机控制")},
    {FORM_REGISTERS, QT_TRANSLATE_NOOP("MainWindow", "寄存器")},
    {FORM_RUN_LOG, QT_TRANSLATE_NOOP("MainWindow", "运行日志")},
};

// Time of the last RTT show notice, ms since the epoch; process-wide.
std::atomic<qint64> g_lastRttShow{0};

// The least room in which a window's plot, table or text can be read: a plot of about 200
// pixels under a dock's title and a form's own controls.
constexpr int kUsableDockWidth = 400;
constexpr int kUsableDockHeight = 320;

bool IsUsableSize(const QSize &size)
{
    return size.width() >= kUsableDockWidth && size.height() >= kUsableDockHeight;
}

// The size of each half of a dock split across its longer side.
QSize HalfOf(const QSize &size)
{
    // 900 by 700 is cut into halves of 450 by 700, which are usable; 700 by 600 gives 350 by 600,
    // which is too narrow. A square is split side by side.
    return size.width() >= size.height() ? QSize(size.width() / 2, size.height())
                                         : QSize(size.width(), size.height() / 2);
}

// How far a new floating window steps down and right from one already where it would go:
// enough to show the title bar of the one below.
constexpr int kCascadeStep = 32;

// Where a floating window of that size goes, starting at wanted: off the corners of the other
// floating windows, stepping down and right, and back to the area's top left when a step
// would leave the area.
QPoint CascadedPlace(QPoint wanted, const QSize &size, const QRect &area, const QList<QPoint> &taken)
{
    // The corners count as the same place when their horizontal and vertical distances add up to
    // less than 32.
    const auto near = [](const QPoint &a, const QPoint &b) {
        return (a - b).manhattanLength() < kCascadeStep;
    };
    // With a window at (100,100) and (100,110) wanted, the distance is 10, so the place moves to
    // (132,142) and is tested again. The loop is bounded by the number of windows, so it ends even
    // on a crowded screen, where the last place tried is used.
    for (int tries = 0; tries <= taken.size(); ++tries) {
        if (std::none_of(taken.begin(), taken.end(), [&](const QPoint &p) { return near(p, wanted); }))
            break;
        wanted += QPoint(kCascadeStep, kCascadeStep);
        if (area.isValid() && !area.contains(QRect(wanted, size)))
            wanted = area.topLeft();
    }
    return wanted;
}

// Holds untranslated source texts that are passed through tr() at use, so a language change takes
// effect without rebuilding the table. The proposal contains %1 for a number.
struct NewWindowTexts
{
    const char *title;
    const char *prompt;
    const char *proposal;
};

} // namespace

quint32 MainWindow::GetVarAddr(const QString &name) const
{
    return VarHandle::instance()->GetVarAddr(name);
}

// The toggle action's icon of the single windows, and the run log's tool-bar button.
void MainWindow::DressDock(int type, CustomDockWidget *dock)
{
    switch (type) {
    case FORM_RUN_LOG:
        dock->toggleViewAction()->setIcon(QIcon(QStringLiteral(":/images/applog.png")));
        ui->toolBarDyn->addAction(dock->toggleViewAction());
        break;
    case FORM_RTT_TERMINAL:
    case FORM_RTT_DATA:
        dock->toggleViewAction()->setIcon(QIcon(QStringLiteral(":/images/rttlog.png")));
        break;
    case FORM_MOTOR:
        dock->toggleViewAction()->setIcon(QIcon(QStringLiteral(":/images/motor2.png")));
        break;
    default:
        break;
    }
    // An embedded window's docks must not float, and GiveDockRoom later reads this feature to
    // decide whether it may float one.
    if (m_embedded)
        dock->setFeatures(dock->features() & ~QDockWidget::DockWidgetFloatable);
    // Closed with its own button or toggle action, or shown again through that action: the
    // engine and the RTT machinery hear it as from the navigator. The program's own showing
    // and hiding marks the dock first and is not reported here.
    connect(dock, &CustomDockWidget::sigDockVisibleChanged, this, [this, dock](bool shown) {
        // The form is looked up when the signal arrives, because the dock is dressed before it has
        // been given its widget.
        auto *form = qobject_cast<MyWidget *>(dock->widget());
        if (!form)
            return;
        if (shown && form->GetType() == FORM_MOTOR)
            NotifyRTTShow();
        NotifyFormVisibility(form->GetType(), shown);
    });
}

// Falls back to the main window for a negative page, without a tab widget, or when the page does
// not exist, so the result is never null.
QMainWindow *MainWindow::PageHost(int page, bool create)
{
    if (page < 0 || !m_frmTab)
        return this;
    if (create)
        m_frmTab->InitPage(page, QString());
    if (MWindow *host = m_frmTab->GetPage(page))
        return host;
    return this;
}

// Makes sure a newly shown dock is large enough to read. It leaves a usable dock where it is,
// otherwise splits the largest neighbour, and as a last resort floats the dock.
void MainWindow::GiveDockRoom(CustomDockWidget *dock)
{
    QMainWindow *host = HostOf(dock);
    if (!host || !dock->isVisible() || dock->isFloating() || !host->isVisible())
        return;
    // Applies the pending layout first; until then the dock still reports its size from before it
    // was added.
    host->layout()->activate();
    if (IsUsableSize(dock->size()))
        return;

    // The others measured without the strip the new one takes from them.
    host->removeDockWidget(dock);
    host->layout()->activate();
    QDockWidget *largest = nullptr;
    const QList<QDockWidget *> docks = host->findChildren<QDockWidget *>(QString(), Qt::FindDirectChildrenOnly);
    for (QDockWidget *other : docks) {
        if (other == dock || !other->isVisible() || other->isFloating())
            continue;
        const QSize size = other->size();
        // Compares by area, so a wide, low dock can lose to a smaller-looking but taller one.
        if (!largest || size.width() * size.height() > largest->width() * largest->height())
            largest = other;
    }
    if (largest && IsUsableSize(HalfOf(largest->size()))) {
        const QSize size = largest->size();
        const Qt::Orientation across = size.width() >= size.height() ? Qt::Horizontal : Qt::Vertical;
        host->splitDockWidget(largest, dock, across);
        // removeDockWidget hid the dock, so it must be shown again in either branch after being
        // put back.
        dock->show();
        const int half = across == Qt::Horizontal ? size.width() / 2 : size.height() / 2;
        host->resizeDocks({largest, dock}, {half, half}, across);
        host->layout()->activate();
        // The result is measured again, because the minimum sizes of other docks can keep the
        // split from giving the half asked for.
        if (IsUsableSize(dock->size()))
            return;
    } else {
        host->addDockWidget(Qt::RightDockWidgetArea, dock);
        dock->show();
    }
    // A dock that may not float stays docked even if it is too small.
    if (!dock->features().testFlag(QDockWidget::DockWidgetFloatable))
        return;
    // A window of its own over the middle of the main window, within the screen, and not
    // exactly over another floating one.
    QList<QPoint> taken;
    for (CustomDockWidget *other : findChildren<CustomDockWidget *>()) {
        if (other != dock && other->isFloating() && other->isVisible())
            taken << other->frameGeometry().topLeft();
    }
    dock->setFloating(true);
    const QRect over = geometry();
    // Three fifths of the main window, but at least 800 by 480: a window of 1600 by 1000 gives 960
    // by 600, one of 1000 by 700 gives 800 by 480. The screen's free area then sets the upper
    // limit.
    QSize size(qMax(over.width() * 3 / 5, kUsableDockWidth * 2), qMax(over.height() * 3 / 5, kUsableDockHeight * 3 / 2));
    QRect area;
    if (QScreen *screen = this->screen()) {
        area = screen->availableGeometry();
        size = size.boundedTo(area.size());
    }
    dock->resize(size);
    dock->move(CascadedPlace(over.center() - QPoint(size.width() / 2, size.height() / 2), size, area, taken));
}

// Builds the dock and the form for a type and registers both. It returns null for an invalid type,
// and also for the register browser, which is created but has no dock; null therefore does not
// always mean failure.
CustomDockWidget *MainWindow::CreateDock(int type, const QString &title, int area, int page)
{
    if (!IsValidFormType(type))
        return nullptr;

    // A single window exists once: a second request gives its dock.
    if (MyWidget *single = FindForm(type, QString())) {
        if (type == FORM_RUN_LOG || type == FORM_RTT_TERMINAL || type == FORM_RTT_DATA || type == FORM_MOTOR)
            return DockOf(single);
    }
    // FindForm does not know the register browser, so its existence is tested here.
    if (type == FORM_REGISTERS && m_frmSvd)
        return nullptr;

    // Only paged types go to a tab page, which is created if needed; everything else belongs to
    // the main window.
    QMainWindow *host = PageHost(IsPagedFormType(type) ? page : -1, true);
    auto *dock = new CustomDockWidget(title, host);

    MyWidget *form = nullptr;
    bool startsHidden = false;
    switch (type) {
    case FORM_VALUE: {
        // The forms are made without a parent; setWidget below hands them to the dock, which then
        // owns them.
        auto *view = new FrmVarView;
        m_viewForms.append(view);
        form = view;
        break;
    }
    case FORM_CURVE: {
        auto *plot = new FrmVarPlot;
        plot->LoadLanguage(enumLanguage(m_language));
        m_plotForms.append(plot);
        form = plot;
        break;
    }
    case FORM_TRIGGER: {
        auto *trigger = new FrmTrigger;
        m_triggerForms.append(trigger);
        form = trigger;
        break;
    }
    case FORM_RECORDER: {
        auto *recorder = new FrmRecorder;
        m_recorderForms.append(recorder);
        form = recorder;
        break;
    }
    case FORM_PARAMETER: {
        auto *writer = new FrmWriter;
        m_writerForms.append(writer);
        form = writer;
        break;
    }
    case FORM_RUN_LOG:
        m_frmLog = new FrmLog;
        form = m_frmLog;
        startsHidden = true;
        break;
    case FORM_RTT_TERMINAL:
        m_frmCmd = new FrmCmd;
        form = m_frmCmd;
        startsHidden = true;
        break;
    case FORM_RTT_DATA:
        m_frmRTT = new FrmRTT;
        m_frmRTT->LoadLanguage(enumLanguage(m_language));
        m_rttHost = m_frmRTT;
        form = m_frmRTT;
        startsHidden = true;
        break;
    case FORM_MOTOR:
        m_frmMotor = new FrmMotor;
        form = m_frmMotor;
        startsHidden = true;
        break;
    case FORM_REGISTERS:
        // The register browser is a window of its own, owned by the main window.
        m_frmSvd = new FrmSvd(this);
        m_frmSvd->setWindowFlags(Qt::Window);
        m_frmSvd->setWindowTitle(title);
        m_frmSvd->SetPage(page);
        m_frmSvd->InitLanguage(enumLanguage(m_language));
        if (m_frmNavigator)
            m_frmNavigator->AddWindowItem(type, title);
        // The dock was made before the type was looked at and is not needed here.
        delete dock;
        return nullptr;
    default:
        break;
    }
    if (!form) {
        delete dock;
        return nullptr;
    }

    if (m_frmNavigator)
        m_frmNavigator->AddWindowItem(type, title);
    DressDock(type, dock);
    // Records -1 when PageHost fell back to the main window, so the form does not claim a page it
    // is not on.
    form->SetPage(IsPagedFormType(type) && host != this ? page : -1);
    form->setWindowTitle(title);
    dock->setObjectName(title);
    dock->setWidget(form);
    dock->SetTitle(title);
    form->setObjectName(title);
    host->addDockWidget(Qt::DockWidgetArea(area), dock);
    if (startsHidden) {
        // The dock's own flag is set before hide(), so the hiding counts as the program's and not
        // as the user's closing.
        dock->SetDockVisible(false);
        dock->hide();
    }
    return dock;
}

void MainWindow::CreateSingleWindows()
{
    for (const SingleWindow &single : kSingleWindows) {
        CustomDockWidget *dock = CreateDock(single.type, tr(single.title), Qt::RightDockWidgetArea, -1);
        if (dock && dock->widget()) {
            // CreateDock named both after the translated title; they are renamed so that a layout
            // saved in one language still finds its windows in another.
            dock->setObjectName(QString::fromUtf8(single.title));
            dock->widget()->setObjectName(QString::fromUtf8(single.title));
        }
    }
}

// Turns a layout that holds translated window titles into one that holds the fixed object names,
// so it can be matched with the docks.
QByteArray MainWindow::WithSingleWindowNames(const QByteArray &state) const
{
    // A dock's name stands in the layout as a serialised string; nothing else in the layout
    // counts bytes, so one name replaces another of any length.
    const auto encoded = [](const QString &text) {
        // QDataStream writes a string as a four-byte length followed by its UTF-16 text: "RTT"
        // becomes 4 + 6 = 10 bytes. As the length is part of the search, "RTT" does not match
        // inside a longer name that begins with it.
        QByteArray bytes;
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        stream << text;
        return bytes;
    };
    QByteArray named = state;
    for (const SingleWindow &single : kSingleWindows) {
        const QString name = QString::fromUtf8(single.title);
        const QString shown = tr(single.title);
        if (shown != name)
            named.replace(encoded(shown), encoded(name));
    }
    return named;
}

// Changes only what is shown. The object names stay untranslated, as the saved layouts need them.
void MainWindow::RetranslateSingleWindows()
{
    for (const SingleWindow &single : kSingleWindows) {
        const QString title = tr(single.title);
        if (m_frmNavigator)
            m_frmNavigator->SetSingleWindowTitle(single.type, title);
        // The register browser titles itself after its chip.
        if (single.type == FORM_REGISTERS)
            continue;
        MyWidget *form = FindForm(single.type, QString());
        if (!form)
            continue;
        form->setWindowTitle(title);
        if (CustomDockWidget *dock = DockOf(form))
            dock->SetTitle(title);
    }
}

// Searches the lists of every kind, so a title used by a value window is not free for a curve
// window either.
bool MainWindow::IsWindowTitleUsed(const QString &title) const
{
    return FindViewForm(title) || FindPlotForm(title) || FindTriggerForm(title) || FindRecorderForm(title)
        || FindWriterForm(title);
}

int MainWindow::WindowCount(int type) const
{
    switch (type) {
    case FORM_VALUE:
        return m_viewForms.size();
    case FORM_CURVE:
        return m_plotForms.size();
    case FORM_TRIGGER:
        return m_triggerForms.size();
    case FORM_RECORDER:
        return m_recorderForms.size();
    case FORM_PARAMETER:
        return m_writerForms.size();
    default:
        return 0;
    }
}

// Asks for a name until a free one is given or the user cancels, then creates the window on the
// current tab page and returns its dock, or null after a cancel or for a type outside the five
// kinds.
CustomDockWidget *MainWindow::CreateNewWindow(int type)
{
    static const NewWindowTexts kTexts[] = {
        {QT_TR_NOOP("新建数值窗口"), QT_TR_NOOP("请输入数值窗口的名称："), QT_TR_NOOP("数值%1")},
        {QT_TR_NOOP("新建曲线窗口"), QT_TR_NOOP("请输入曲线窗口的名称："), QT_TR_NOOP("曲线%1")},
        {QT_TR_NOOP("新建Trigger窗口"), QT_TR_NOOP("请输入Trigger窗口的名称："), QT_TR_NOOP("Trigger%1")},
        {QT_TR_NOOP("新建Recorder窗口"), QT_TR_NOOP("请输入Recorder窗口的名称："), QT_TR_NOOP("Recorder%1")},
        {QT_TR_NOOP("新建参数调整窗口"), QT_TR_NOOP("请输入参数调整窗口的名称："), QT_TR_NOOP("参数%1")},
    };
    if (type < FORM_VALUE || type > FORM_PARAMETER)
        return nullptr;
    // The table is indexed by type, so its rows must follow the order of the form types from
    // FORM_VALUE to FORM_PARAMETER without a gap.
    const NewWindowTexts &texts = kTexts[type - FORM_VALUE];
    // The number is the count of existing windows of the kind, so the first proposal ends in 0. It
    // can already be taken once an earlier window has been closed, which the loop below catches.
    const QString proposal = tr(texts.proposal).arg(WindowCount(type));
    for (;;) {
        QString name = proposal;
        if (!Prompter().GetText(this, tr(texts.title), tr(texts.prompt), name) || name.isEmpty())
            return nullptr;
        if (IsWindowTitleUsed(name)) {
            Prompter().Information(this, tr("提示"), tr("窗口名称已使用，请输入新的名称!"));
            continue;
        }
        CustomDockWidget *dock = CreateDock(type, name, Qt::RightDockWidgetArea, m_frmTab ? m_frmTab->currentIndex() : -1);
        if (dock) {
            dock->show();
            GiveDockRoom(dock);
        }
        return dock;
    }
}

// Adds the notices that CreateNewWindow leaves out: the engine learns that the watched windows
// changed, and an RTT type asks for RTT to start.
void MainWindow::NewWindow(int type)
{
    CreateNewWindow(type);
    if (IsWatchFormType(type))
        PostCustomEvent(VarHandle::instance(), new QCustomEvent(EVENT_VIEW_CHANGE));
    if (IsRttType(type))
        NotifyRTTShow();
}

// For the windows that exist once the title is ignored, so an empty one will do. The result is
// null for the register browser, which has no MyWidget entry here.
MyWidget *MainWindow::FindForm(int formType, const QString &title) const
{
    switch (formType) {
    case FORM_RUN_LOG:
        return m_frmLog;
    case FORM_RTT_TERMINAL:
        return m_frmCmd;
    case FORM_RTT_DATA:
        return m_frmRTT;
    case FORM_MOTOR:
        return m_frmMotor;
    case FORM_VALUE:
        return FindViewForm(title);
    case FORM_CURVE:
        return FindPlotForm(title);
    case FORM_TRIGGER:
        return FindTriggerForm(title);
    case FORM_RECORDER:
        return FindRecorderForm(title);
    case FORM_PARAMETER:
        return FindWriterForm(title);
    default:
        return nullptr;
    }
}

FrmVarView *MainWindow::FindViewForm(const QString &title) const
{
    return FindByTitle(m_viewForms, title);
}

FrmVarPlot *MainWindow::FindPlotForm(const QString &title) const
{
    return FindByTitle(m_plotForms, title);
}

FrmTrigger *MainWindow::FindTriggerForm(const QString &title) const
{
    return FindByTitle(m_triggerForms, title);
}

FrmRecorder *MainWindow::FindRecorderForm(const QString &title) const
{
    return FindByTitle(m_recorderForms, title);
}

FrmWriter *MainWindow::FindWriterForm(const QString &title) const
{
    return FindByTitle(m_writerForms, title);
}

// Brings a window to the front. A visible one only has its page selected and is raised; a hidden
// one is shown first, and then the engine is told.
void MainWindow::RaiseWindow(int formType, const QString &title)
{
    if (formType == FORM_REGISTERS) {
        if (!m_frmSvd)
            return;
        m_frmSvd->setWindowModality(Qt::NonModal);
        const QString chip = m_frmVarReg ? m_frmVarReg->GetChip() : QString();
        // The chip is handed over on each raise, so the browser follows a chip chosen since it was
        // last shown; an empty name leaves it with what it had.
        if (!chip.isEmpty())
            m_frmSvd->InitChip(chip);
        m_frmSvd->Raise();
        return;
    }
    MyWidget *form = FindForm(formType, title);
    CustomDockWidget *dock = DockOf(form);
    if (!dock)
        return;
    if (dock->DockVisible()) {
        if (m_frmTab && m_frmTab->GetPage(form->GetPage()))
            m_frmTab->setCurrentIndex(form->GetPage());
        dock->show();
        dock->raise();
        return;
    }
    // A hidden paged window reappears on the current tab, not on the page where it was hidden.
    if (IsPagedFormType(formType))
        MoveFormToPage(form, true, dock->isFloating(), m_frmTab ? m_frmTab->currentIndex() : -1);
    else
        ShowFormDock(form, true, dock->isFloating());
    // The dock is looked up again, because moving the form to another page deletes the old dock
    // and leaves the local pointer dangling.
    GiveDockRoom(DockOf(form));
    // Only watch windows are reported here, as ShowFormDock has already sent the RTT notice.
    if (IsWatchFormType(formType))
        NotifyFormVisibility(formType, true);
}

void MainWindow::HideWindow(int type, const QString &title)
{
    CustomDockWidget *dock = DockOf(FindForm(type, title));
    if (!dock)
        return;
    // Cleared before the notice below, since AnyRttWindowShown goes by this state when it decides
    // whether RTT is still in use.
    dock->SetDockVisible(false);
    dock->hide();
    dock->SetFloatingState(false);
    NotifyFormVisibility(type, false);
}

void MainWindow::ModiWindow(int type, const QString &oldTitle, const QString &newTitle)
{
    MyWidget *form = FindForm(type, oldTitle);
    if (!form)
        return;
    form->setWindowTitle(newTitle);
    if (CustomDockWidget *dock = DockOf(form)) {
        // The dock's object name follows the title, as saved layouts identify these windows by it.
        dock->SetTitle(newTitle);
        dock->setObjectName(newTitle);
    }
}

// Takes a form out of its list and the navigator without deleting it; that is left to the caller.
// It returns false for null and for the windows that exist once, which are therefore never closed
// for good.
bool MainWindow::ForgetWindow(int type, MyWidget *form)
{
    bool removed = false;
    switch (type) {
    case FORM_VALUE:
        removed = RemoveForm(m_viewForms, form);
        break;
    case FORM_CURVE:
        removed = RemoveForm(m_plotForms, form);
        break;
    case FORM_TRIGGER:
        removed = RemoveForm(m_triggerForms, form);
        break;
    case FORM_RECORDER:
        removed = RemoveForm(m_recorderForms, form);
        break;
    case FORM_PARAMETER:
        removed = RemoveForm(m_writerForms, form);
        break;
    default:
        break;
    }
    if (removed) {
        if (CustomDockWidget *dock = DockOf(form))
            dock->SetDockVisible(false);
        if (m_frmNavigator)
            m_frmNavigator->RemoveWindowItem(type, form->windowTitle());
    }
    return removed;
}

void MainWindow::CloseWindow(int type, const QString &title)
{
    MyWidget *form = FindForm(type, title);
    if (ForgetWindow(type, form)) {
        if (CustomDockWidget *dock = DockOf(form)) {
            if (QMainWindow *host = HostOf(dock))
                host->removeDockWidget(dock);
            // Deletion is deferred to the event loop, so a close that starts from the window's own
            // signal does not destroy it while its code is still running.
            dock->deleteLater();
        }
        form->deleteLater();
    }
    NotifyFormVisibility(type, false);
}

// Drops all listed windows at once. Those in the main window are deleted here, while the docks on
// tab pages are handed back to the caller; the guarded pointers turn null if a page takes its
// docks with it first.
QList<QPointer<QWidget>> MainWindow::ForgetListWindows()
{
    QList<QPointer<QWidget>> onPages;
    bool closed = false;
    const auto forget = [&](int type, const QList<MyWidget *> &forms) {
        for (MyWidget *form : forms) {
            if (!ForgetWindow(type, form))
                continue;
            closed = true;
            CustomDockWidget *dock = DockOf(form);
            QMainWindow *host = HostOf(dock);
            if (host && host != this) {
                onPages.append(dock);
                continue;
            }
            if (host)
                host->removeDockWidget(dock);
            // Deleting the dock also deletes the form inside it; the form is deleted directly only
            // if it has no dock.
            delete (dock ? static_cast<QWidget *>(dock) : form);
        }
    };
    // Each call works on a copy, because ForgetWindow removes entries from the member list during
    // the loop.
    forget(FORM_VALUE, QList<MyWidget *>(m_viewForms.begin(), m_viewForms.end()));
    forget(FORM_CURVE, QList<MyWidget *>(m_plotForms.begin(), m_plotForms.end()));
    forget(FORM_TRIGGER, QList<MyWidget *>(m_triggerForms.begin(), m_triggerForms.end()));
    forget(FORM_RECORDER, QList<MyWidget *>(m_recorderForms.begin(), m_recorderForms.end()));
    forget(FORM_PARAMETER, QList<MyWidget *>(m_writerForms.begin(), m_writerForms.end()));
    // Every one of them is a watch window and none an RTT window: the engine hears it once.
    if (closed)
        NotifyFormVisibility(FORM_VALUE, false);
    return onPages;
}

// The dock's flag is set before its visibility changes, and the floating state last. Showing the
// motor window also starts RTT, though it is not an RTT window itself.
void MainWindow::ShowFormDock(MyWidget *form, bool show, bool floating)
{
    CustomDockWidget *dock = DockOf(form);
    if (!dock)
        return;
    dock->SetDockVisible(show);
    if (show) {
        dock->show();
        if (ShowNotifiesRtt(form->GetType()))
            NotifyRTTShow();
    } else {
        dock->hide();
    }
    dock->SetFloatingState(floating);
}

// Changes page by building a new dock there and moving the form into it, so pointers to the old
// dock are invalid afterwards. With the page unchanged, only visibility and floating state are
// applied.
void MainWindow::MoveFormToPage(MyWidget *form, bool show, bool floating, int page)
{
    CustomDockWidget *dock = DockOf(form);
    if (!dock)
        return;
    if (form->GetPage() != page) {
        const QString title = dock->GetTitle();
        // Saved layouts find the dock by this name, which for the single windows is not the
        // shown (translated) title.
        const QString name = dock->objectName();
        // The form is detached first; as a child of the dock it would be deleted along with it.
        dock->setWidget(nullptr);
        form->setParent(nullptr);
        if (QMainWindow *old = HostOf(dock))
            old->removeDockWidget(dock);
        delete dock;

        QMainWindow *host = PageHost(page, false);
        dock = new CustomDockWidget(title, host);
        // Icon, features and signal connection belonged to the old dock and have to be set up
        // again on the new one.
        DressDock(form->GetType(), dock);
        dock->setWidget(form);
        dock->SetTitle(title);
        dock->setObjectName(name);
        form->SetPage(page);
        host->addDockWidget(Qt::RightDockWidgetArea, dock);
    }
    ShowFormDock(form, show, floating);
}

// A window counts as shown only if its dock is visible and its page is checked. Null is allowed
// and counts as not shown.
bool MainWindow::IsFormShown(const MyWidget *form) const
{
    return form && form->IsDockVisible() && IsFormPageChecked(m_frmTab, form);
}

bool MainWindow::AnyRttWindowShown() const
{
    return IsFormShown(m_frmRTT) || IsFormShown(m_frmCmd);
}

// Checking or unchecking a page starts or stops the reading of its windows, so it is reported as
// if they were shown or hidden. Hidden docks are skipped, since they were not being read before
// either.
void MainWindow::OnPageChecked(QWidget *page, bool checked)
{
    if (!page)
        return;
    bool watchSeen = false;
    bool rttSeen = false;
    const QList<QDockWidget *> docks = page->findChildren<QDockWidget *>(QString(), Qt::FindDirectChildrenOnly);
    for (QDockWidget *child : docks) {
        qDebug().noquote() << child->objectName();
        auto *dock = qobject_cast<CustomDockWidget *>(child);
        if (!dock || !dock->DockVisible())
            continue;
        qDebug().noquote() << "Handle " + dock->objectName();
        auto *form = qobject_cast<MyWidget *>(dock->widget());
        if (!form)
            continue;
        watchSeen = watchSeen || IsWatchFormType(form->GetType());
        rttSeen = rttSeen || IsRttType(form->GetType());
    }
    if (watchSeen)
        PostCustomEvent(VarHandle::instance(), new QCustomEvent(EVENT_VIEW_CHANGE));
    if (rttSeen) {
        // Unchecking one page does not end RTT while another RTT window is still shown elsewhere.
        if (checked)
            NotifyRTTShow();
        else if (!AnyRttWindowShown())
            PostCustomEvent(this, new QCustomEvent(EVENT_RTT_CLOSED));
    }
}

// The caller must have updated the dock's state first, because the closing notice is sent only
// when no RTT window is left.
void MainWindow::NotifyFormVisibility(int type, bool shown)
{
    if (IsWatchFormType(type))
        PostCustomEvent(VarHandle::instance(), new QCustomEvent(EVENT_VIEW_CHANGE));
    if (!IsRttType(type))
        return;
    if (shown)
        NotifyRTTShow();
    else if (!AnyRttWindowShown())
        PostCustomEvent(this, new QCustomEvent(EVENT_RTT_CLOSED));
}

void MainWindow::NotifyRTTShow()
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const qint64 last = g_lastRttShow.load();
    // Notices less than a second apart are merged: after one at 10000 ms, one at 10400 is dropped
    // and one at 11000 passes. If the clock was set back, now is below last and the notice passes,
    // instead of being blocked until the old time is reached again.
    if (now >= last && now - last < 1000)
        return;
    g_lastRttShow.store(now);
    qDebug() << "NotifyRTTShow";
    PostCustomEvent(this, new QCustomEvent(EVENT_RTT_SHOW));
}

// Run after tab pages were removed or reordered. It compares each form's recorded page with the
// page that really holds its dock and corrects the number, or brings the window home if that page
// is gone.
void MainWindow::SyncFormPages()
{
    QList<MyWidget *> forms;
    for (FrmVarView *form : qAsConst(m_viewForms))
        forms.append(form);
    for (FrmVarPlot *form : qAsConst(m_plotForms))
        forms.append(form);
    for (FrmTrigger *form : qAsConst(m_triggerForms))
        forms.append(form);
    for (FrmRecorder *form : qAsConst(m_recorderForms))
        forms.append(form);
    for (FrmWriter *form : qAsConst(m_writerForms))
        forms.append(form);
    // These may be null; DockOf then gives null and the loop skips the entry.
    forms << m_frmCmd << m_frmRTT << m_frmLog << m_frmMotor;

    bool watchHidden = false;
    bool rttHidden = false;
    for (MyWidget *form : qAsConst(forms)) {
        CustomDockWidget *dock = DockOf(form);
        QWidget *host = dock ? dock->parentWidget() : nullptr;
        if (!host || host == this)
            continue;
        const int index = m_frmTab ? m_frmTab->PageIndex(host) : -1;
        if (index >= 0) {
            form->SetPage(index);
            continue;
        }
        // The page went: the window moves to the main window, hidden, and stops being read.
        const bool wasShown = dock->DockVisible();
        // The move replaces the dock and clears its visible flag, so the earlier state had to be
        // read beforehand.
        MoveFormToPage(form, false, false, -1);
        if (wasShown) {
            watchHidden = watchHidden || IsWatchFormType(form->GetType());
            rttHidden = rttHidden || IsRttType(form->GetType());
        }
    }
    // Reported after the loop, so the engine gets one event for several windows and the RTT check
    // sees their final states.
    if (watchHidden)
        PostCustomEvent(VarHandle::instance(), new QCustomEvent(EVENT_VIEW_CHANGE));
    if (rttHidden && !AnyRttWindowShown())
        PostCustomEvent(this, new QCustomEvent(EVENT_RTT_CLOSED));
}
