#include "mainwindow.h"

#include "accessarbiter.h"
#include "apppaths.h"
#include "cprojectfile.h"
#include "cprojectreader.h"
#include "cprojectwriter.h"
#include "ctermsignals.h"
#include "customdockwidget.h"
#include "dynrttpage.h"
#include "formtype.h"
#include "frmcmd.h"
#include "frmlog.h"
#include "frmmotor.h"
#include "frmrecorder.h"
#include "frmrtt.h"
#include "frmsvd.h"
#include "frmtab.h"
#include "frmtrigger.h"
#include "frmvarmap.h"
#include "frmvarplot.h"
#include "frmvarreg.h"
#include "frmvarset.h"
#include "frmvarview.h"
#include "frmwriter.h"
#include "globalparams.h"
#include "prompter.h"
#include "resourcecontext.h"
#include "screenfit.h"
#include "traymessagedlg.h"
#include "varhandle.h"

#include <QAbstractEventDispatcher>
#include <QAbstractItemView>
#include <QAction>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QPointer>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTimerEvent>

#include <functional>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

constexpr int kProjectPriority = 3;
constexpr quint32 kProjectMask = 0x18;
constexpr quint32 kSaveMask = 0x10;
constexpr int kGateWaitMs = 2000;
// How deep a page's widgets lie below the main window, at most: a table in its window, the
// dock, the page, the tab stack and the splitters above it.
constexpr int kLayoutLevels = 12;

// The attributes every docked form carries.
ProjectForm FormOf(int type, const MyWidget *form)
{
    ProjectForm out;
    out.type = type;
    out.title = form->windowTitle();
    out.page = form->GetPage();
    const auto *dock = qobject_cast<const CustomDockWidget *>(form->parentWidget());
    out.floating = dock && dock->isFloating();
    out.visible = form->IsDockVisible();
    return out;
}

template <class Form>
QList<MyWidget *> AsForms(const QList<Form *> &forms)
{
    return QList<MyWidget *>(forms.begin(), forms.end());
}

template <class Record>
QList<Record> TakeAll(QList<Record *> &records)
{
    QList<Record> out;
    out.reserve(records.size());
    for (Record *record : records) {
        out.append(*record);
        delete record;
    }
    records.clear();
    return out;
}

// The one checked page of a project without pages of its own.
void InitFirstPage(FrmTab *tabs, const QString &title)
{
    tabs->InitPage(0, title);
    tabs->SetPageChecked(0, true);
}

DynRttPages ToDynRttPages(const QList<ProjectDynPage> &pages)
{
    DynRttPages out;
    for (const ProjectDynPage &page : pages) {
        DynRttPage converted;
        converted.title = page.title;
        for (const ProjectDynSlot &slot : page.entries) {
            converted.names << slot.name;
            converted.enabled << slot.enabled;
            converted.types << slot.type;
        }
        out << converted;
    }
    return out;
}

QList<ProjectDynPage> FromDynRttPages(const DynRttPages &pages)
{
    QList<ProjectDynPage> out;
    for (const DynRttPage &page : pages) {
        ProjectDynPage converted;
        converted.title = page.title;
        for (int i = 0; i < page.names.size(); ++i) {
            ProjectDynSlot slot;
            slot.name = page.names.at(i);
            slot.enabled = page.enabled.value(i, true);
            slot.type = page.types.value(i, DynRttPage::TYPE_NONE);
            converted.entries << slot;
        }
        out << converted;
    }
    return out;
}

// The file's text lives only while it is read; cancelled ends the reading.
bool ReadProjectFile(const QString &path, ProjectData &project, QStringList &warnings, QString *error,
                     const CProjectReader::CancelCheck &cancelled)
{
    QByteArray text;
    return CProjectFile::Load(path, text, error)
           && CProjectReader::Read(text, g_globalParams, project, error, &warnings, cancelled);
}

// Rows of a window put in place between two looks at whether the program is to end.
constexpr int kRowsBetweenLooks = 64;

// Counts the loads under way for the window's close; once the last one has ended, a close the
// system asked for meanwhile follows from the event loop.
class LoadScope
{
public:
    LoadScope(int &loading, std::function<void()> whenDone) : m_loading(loading), m_whenDone(std::move(whenDone))
    {
        ++m_loading;
    }
    ~LoadScope()
    {
        if (--m_loading == 0)
            m_whenDone();
    }
    LoadScope(const LoadScope &) = delete;
    LoadScope &operator=(const LoadScope &) = delete;

private:
    int &m_loading;
    std::function<void()> m_whenDone;
};

// What a large refused file took goes back to the system, not only to the heap.
void ReturnFreeMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

} // namespace

bool MainWindow::NewProj()
{
    AccessLease lease;
    const int entered = AccessArbiter::instance().Enter(kProjectPriority, kProjectMask,
                                                        QStringLiteral("MainWindow::NewProj"),
                                                        kGateWaitMs, &lease);
    if (entered != AccessArbiter::ENTER_GRANTED) {
        qWarning().noquote() << "MainWindow::NewProj" << AccessArbiter::ResultText(entered);
        return false;
    }
    m_projectContextId = newContextId();
    PublishResourceContext(kProjectMask);
    CustomDockWidget *curve = CreateDock(FORM_CURVE, tr("曲线0"), Qt::LeftDockWidgetArea, 0);
    CustomDockWidget *value = CreateDock(FORM_VALUE, tr("数值0"), Qt::RightDockWidgetArea, 0);
    for (CustomDockWidget *dock : {curve, value}) {
        if (dock) {
            dock->show();
            dock->raise();
        }
    }
    return true;
}

bool MainWindow::CloseProj()
{
    AccessLease lease;
    const int entered = AccessArbiter::instance().Enter(kProjectPriority, kProjectMask,
                                                        QStringLiteral("MainWindow::CloseProj"),
                                                        kGateWaitMs, &lease);
    if (entered != AccessArbiter::ENTER_GRANTED) {
        qWarning().noquote() << "MainWindow::CloseProj" << AccessArbiter::ResultText(entered);
        return false;
    }
    // Nothing of the closed project is laid out or painted again: the page in view is hidden
    // first. The closed windows go at once rather than when the event loop next runs (a load
    // that follows would lay them out and carry them beside its own), those on tab pages with
    // their pages below, so that no page is laid out again for each window taken off it.
    if (QWidget *pageInView = m_frmTab->currentWidget())
        pageInView->hide();
    const QList<QPointer<QWidget>> closedDocks = ForgetListWindows();
    m_keptForms.clear();
    m_keptExtras.clear();
    m_keptSections.clear();

    if (m_frmCmd)
        m_frmCmd->ClearOutput();
    if (m_frmRTT)
        m_frmRTT->ClearData();
    for (MyWidget *form : {static_cast<MyWidget *>(m_frmCmd), static_cast<MyWidget *>(m_frmLog),
                           static_cast<MyWidget *>(m_frmRTT), static_cast<MyWidget *>(m_frmMotor)}) {
        if (form)
            MoveFormToPage(form, false, false, -1);
    }
    if (m_frmVarMap)
        m_frmVarMap->ClearVars();
    if (m_frmVarReg)
        m_frmVarReg->ClearRegs();
    if (m_frmVarSet)
        m_frmVarSet->ClearVars();
    m_frmTab->Clear();
    for (const QPointer<QWidget> &dock : closedDocks)
        delete dock.data();
    InitFirstPage(m_frmTab, tr("标签页0"));

    m_projPath.clear();
    m_projectIncomplete = false;
    if (!m_projectContextId.isEmpty()) {
        m_projectContextId.clear();
        PublishResourceContext(kProjectMask);
    }
    UpdateWindowTitle();
    return true;
}

bool MainWindow::LoadProj(const QString &path, QString *error)
{
    QString localError;
    if (!error)
        error = &localError;
    const LoadScope scope(m_loading, [this] {
        if (m_systemClose && !m_closing && !m_closed)
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (!m_closing && !m_closed && !close())
                        m_systemClose = false;
                },
                Qt::QueuedConnection);
    });
    ProjectData project;
    QStringList warnings;
    if (!ReadProjectFile(path, project, warnings, error, [this] { return EndRequested(); })) {
        qWarning().noquote() << "MainWindow::LoadProj" << path << *error;
        ReturnFreeMemory();
        return false;
    }

    if (IsConnected() && !DoDisConnect()) {
        *error = tr("断开连接失败");
        return false;
    }
    AccessLease lease;
    const int entered = AccessArbiter::instance().Enter(kProjectPriority, kProjectMask,
                                                        QStringLiteral("MainWindow::LoadProj"),
                                                        kGateWaitMs, &lease);
    if (entered != AccessArbiter::ENTER_GRANTED) {
        *error = AccessArbiter::ResultText(entered);
        qWarning().noquote() << "MainWindow::LoadProj" << *error;
        return false;
    }
    if (EndRequested()) {
        *error = tr("程序正在退出, 工程未加载");
        return false;
    }
    // The debug information of the project closed here waits for this load: an unchanged file
    // of the same path is not read again.
    if (m_frmVarMap)
        m_frmVarMap->SetModelAside();
    const auto dropAside = qScopeGuard([this] {
        if (m_frmVarMap)
            m_frmVarMap->DropModelAside();
    });
    if (!CloseProj()) {
        *error = tr("关闭工程失败");
        return false;
    }
    m_projPath = QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!ApplyProject(project)) {
        // The program ends before the project is complete: the file stays as it is, and what
        // the windows hold goes nowhere.
        m_projPath.clear();
        m_projectIncomplete = true;
        *error = tr("程序正在退出, 工程只加载了一部分, 不会保存");
        qWarning().noquote() << "MainWindow::LoadProj" << path << *error;
        return false;
    }

    // The model-file records the windows asked for while they were built are this load's own:
    // they are kept (and made afresh in place), not thrown away and made once more.
    VarHandle::instance()->RenewVars();
    for (FrmVarView *view : m_viewForms)
        view->RefreshAddresses();
    SetConnState(false);
    m_projectContextId = newContextId();
    PublishResourceContext(kProjectMask);
    SettlePageInView();
    for (const QString &warning : warnings)
        qWarning().noquote() << "MainWindow::LoadProj" << path << warning;
    if (!warnings.isEmpty())
        TrayMessageDlg::showTip(tr("提示"), tr("工程中有 %1 处设置无效或无法识别, 已按默认值处理或原样保留, 详见运行日志").arg(warnings.size()),
                                TrayMessageDlg::TipWarning);
    return true;
}

bool MainWindow::ApplyProject(const ProjectData &project)
{
    g_globalParams = project.params;
    // The windows are built out of sight: each dock added to a shown page would lay the page
    // out again and resize (and redraw) every window already on it. The page in view stays
    // hidden and the docks do not animate until the saved layouts are in place; then the page
    // in view is laid out and painted once, and the other pages when they are first shown.
    QWidget *pageInView = m_frmTab->currentWidget();
    if (pageInView)
        pageInView->hide();
    const bool animated = isAnimated();
    setAnimated(false);
    const auto reveal = [this, animated] {
        if (QWidget *page = m_frmTab->currentWidget())
            page->show();
        setAnimated(animated);
    };
    // The pages exist before the forms are placed on them; their titles and layouts follow.
    m_frmTab->InitPages(project.tabs.pages.size());
    m_keptSections = project.keptSections;
    for (const ProjectForm &form : project.forms) {
        if (EndRequested() || !ApplyForm(form)) {
            reveal();
            return false;
        }
        if (form.extras && !form.kept)
            m_keptExtras.insert({form.type, form.title}, form.extras);
    }
    if (!project.geometry.isEmpty()) {
        restoreGeometry(project.geometry);
        KeepOnScreen(this);
    }
    if (!project.state.isEmpty())
        restoreState(WithSingleWindowNames(project.state), 0);

    TabPagesState tabs = project.tabs;
    if (tabs.pages.isEmpty()) {
        // A file without pages: one page that carries the file's main-window layout.
        TabPageInfo page;
        page.title = tr("标签页0");
        page.geometry = QString::fromLatin1(project.geometry.toBase64());
        page.state = QString::fromLatin1(project.state.toBase64());
        page.checked = true;
        tabs.pages.append(page);
        tabs.curPage = 0;
    }
    for (TabPageInfo &page : tabs.pages) {
        const QByteArray state = QByteArray::fromBase64(page.state.toLatin1());
        page.state = QString::fromLatin1(WithSingleWindowNames(state).toBase64());
    }
    m_frmTab->SetPagesInfo(tabs);
    m_frmTab->ApplyPages();
    reveal();
    return !EndRequested();
}

// A page just shown lays itself out over several turns of the event loop, and the first paint
// comes in between: new buttons are polished from the event loop and then ask their windows
// for a new layout, a window laid out asks the one holding it for a new layout on the next
// turn, and a shown header has its view place its scroll bars on a later turn (a queued call),
// where a scroll bar that comes or goes changes the layouts around it again; a view whose
// columns were resized places its scroll bars and repaints those columns on the next turn (a
// timer of no delay), and a widget just shown (a slider made for a row in sight) asks to be
// painted on the next turn. Every window moved, resized or marked by such a late turn is
// painted again, each plot replotted. Done here, the page's first paint is its only one.
void MainWindow::SettlePageInView()
{
    QWidget *page = m_frmTab->currentWidget();
    if (!page || !page->isVisible())
        return;
    // One level of the widget tree per round, from a table up to the main window.
    const auto layOut = [] {
        for (int level = 0; level < kLayoutLevels; ++level)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    };
    QCoreApplication::sendPostedEvents(nullptr, QEvent::PolishRequest);
    layOut();
    // Twice: scroll bars placed for the first layout can change the sizes the second sees.
    for (int pass = 0; pass < 2; ++pass) {
        for (QAbstractItemView *view : page->findChildren<QAbstractItemView *>()) {
            if (view->isVisible() && !qobject_cast<QHeaderView *>(view))
                QMetaObject::invokeMethod(view, "updateGeometries", Qt::DirectConnection);
        }
        layOut();
    }
    // What the views in sight left for the next turn, done now: their queued calls and their
    // timers of no delay, as the event loop would deliver them.
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    for (int pass = 0; pass < 2 && dispatcher; ++pass) {
        bool delivered = false;
        for (QAbstractItemView *view : findChildren<QAbstractItemView *>()) {
            if (!view->isVisible())
                continue;
            QCoreApplication::sendPostedEvents(view, QEvent::MetaCall);
            for (const QAbstractEventDispatcher::TimerInfo &timer : dispatcher->registeredTimers(view)) {
                if (timer.interval != 0)
                    continue;
                QTimerEvent event(timer.timerId);
                QCoreApplication::sendEvent(view, &event);
                delivered = true;
            }
        }
        layOut();
        if (!delivered)
            break;
    }
    // A widget shown asks for its paint on a later turn: asked now, it is painted with the rest.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
}

bool MainWindow::ApplyForm(const ProjectForm &form)
{
    switch (form.type) {
    case FORM_NAVIGATOR:
        return true;
    case FORM_CUSTOM_VARS:
        if (m_frmVarSet) {
            int added = 0;
            for (const VarItemInfo &item : form.customVars) {
                if (++added % kRowsBetweenLooks == 0 && EndRequested())
                    return false;
                m_frmVarSet->AddVarItem(item);
            }
            m_frmVarSet->SetColumnWidths(form.columnWidths);
        }
        return true;
    case FORM_REGISTER_VARS:
        if (m_frmVarReg) {
            m_frmVarReg->SetChip(form.chip);
            m_frmVarReg->SetColumnWidths(form.columnWidths);
        }
        return true;
    case FORM_CODE_VARS:
        if (m_frmVarMap) {
            for (const auto &desc : form.descriptions)
                m_frmVarMap->SetVarDesc(desc.first, desc.second);
            m_frmVarMap->SetPathText(form.mapFile);
            m_frmVarMap->ReloadModelFile();
            m_frmVarMap->SetColumnWidths(form.columnWidths);
        }
        return true;
    case FORM_RUN_LOG:
        if (m_frmLog)
            MoveFormToPage(m_frmLog, form.visible, form.floating, form.page);
        return true;
    case FORM_RTT_TERMINAL:
        if (m_frmCmd) {
            m_frmCmd->SetConsoleParam(form.console);
            MoveFormToPage(m_frmCmd, form.visible, form.floating, form.page);
        }
        return true;
    case FORM_RTT_DATA:
        if (!m_frmRTT) {
            m_keptForms.append(form);
            return true;
        }
        m_frmRTT->SetGraphParam(form.graph);
        m_frmRTT->SetXScrollParam(form.scroll);
        MoveFormToPage(m_frmRTT, form.visible, form.floating, form.page);
        {
            QList<RttVarRow *> rows;
            for (const RttVarRow &row : form.rows)
                rows.append(new RttVarRow(row));
            m_frmRTT->SetVarRows(rows);
            qDeleteAll(rows);
        }
        // The reader already turned a flat name list of the older layout into one page.
        if (!form.dynPages.isEmpty())
            m_frmRTT->SetDynRttPages(ToDynRttPages(form.dynPages), form.dynActivePage);
        else
            m_frmRTT->SetDynRttNames(form.dynFlatNames);
        m_frmRTT->SetDynRttOptions(form.dynDivider > 1 ? form.dynDivider : m_frmRTT->GetDynSampleDiv(),
                                   form.dynCrcMode);
        return true;
    case FORM_MOTOR:
        if (m_frmMotor) {
            MoveFormToPage(m_frmMotor, form.visible, form.floating, form.page);
            for (const ParamRowInfo &row : form.params)
                m_frmMotor->SetParamVar(row.name, row.desc, row.lower, row.upper, row.step);
            m_frmMotor->SetColumnWidths(form.columnWidths);
        }
        return true;
    case FORM_REGISTERS:
        if (m_frmSvd)
            m_frmSvd->Init(_enumChipType(form.chip.toInt()), enumLanguage(m_language));
        return true;
    case FORM_VALUE:
    case FORM_CURVE:
    case FORM_TRIGGER:
    case FORM_RECORDER:
    case FORM_PARAMETER:
        break;
    default:
        // Kinds this window has no form for are kept and saved back unchanged.
        m_keptForms.append(form);
        return true;
    }

    MyWidget *target = FindForm(form.type, form.title);
    if (!target) {
        const int area = form.type == FORM_CURVE ? Qt::BottomDockWidgetArea : Qt::RightDockWidgetArea;
        CreateDock(form.type, form.title, area, form.page);
        target = FindForm(form.type, form.title);
        if (!target) {
            // A window that could not be made keeps its settings for the next save.
            m_keptForms.append(form);
            return true;
        }
    }
    MoveFormToPage(target, form.visible, form.floating, form.page);

    if (auto *view = qobject_cast<FrmVarView *>(target)) {
        if (!view->KeepSavedRows(form.rows)) {
            int added = 0;
            for (const RttVarRow &row : form.rows) {
                if (++added % kRowsBetweenLooks == 0 && EndRequested())
                    return false;
                if (!row.subvar)
                    view->AddVar(row);
            }
            // AddVar already applied each top-level row's saved settings; the members follow.
            QList<RttVarRow> members;
            for (const RttVarRow &row : form.rows) {
                if (row.subvar)
                    members.append(row);
            }
            view->AddSubVars(members);
        }
        view->SetColumnWidths(form.columnWidths);
        view->SetHiddenColumns(form.hiddenColumns);
        view->RefreshAddresses();
    } else if (auto *plot = qobject_cast<FrmVarPlot *>(target)) {
        plot->SetGraphParam(form.graph);
        plot->SetXScrollParam(form.scroll);
        plot->SetXFilterParam(form.filter);
        CurveInfoList curves = form.curves;
        for (CurveInfo &curve : curves) {
            curve.desc = VarHandle::instance()->GetVarDesc(curve.name);
            if (curve.desc.isEmpty())
                curve.desc = curve.name;
        }
        plot->AddGraphs(curves);
    } else if (auto *trigger = qobject_cast<FrmTrigger *>(target)) {
        trigger->SetGraphParam(form.graph);
        trigger->SetTriggerConditions(form.trigger);
    } else if (auto *recorder = qobject_cast<FrmRecorder *>(target)) {
        recorder->SetGraphParam(form.graph);
        recorder->SetRecorderConditions(form.recorder);
    } else if (auto *writer = qobject_cast<FrmWriter *>(target)) {
        writer->AddVars(form.params);
        writer->SetColumnWidths(form.columnWidths);
    }
    return true;
}

void MainWindow::CollectProject(ProjectData &project) const
{
    project.appVersion = CProjectWriter::AppVersion();
    project.params = g_globalParams;
    project.geometry = saveGeometry();
    project.state = saveState(0);
    project.hasTabs = true;
    project.tabs = m_frmTab->GetPagesInfo();

    QList<ProjectForm> &forms = project.forms;
    forms.clear();
    if (m_frmNavigator) {
        ProjectForm navigator;
        navigator.type = FORM_NAVIGATOR;
        navigator.title = m_frmNavigator->windowTitle();
        forms.append(navigator);
    }
    if (m_frmVarSet) {
        ProjectForm form;
        form.type = FORM_CUSTOM_VARS;
        form.title = m_frmVarSet->windowTitle();
        form.columnWidths = m_frmVarSet->GetColumnWidths();
        QList<VarItemInfo *> items;
        m_frmVarSet->GetVarItems(items);
        form.customVars = TakeAll(items);
        forms.append(form);
    }
    if (m_frmVarReg) {
        ProjectForm form;
        form.type = FORM_REGISTER_VARS;
        form.title = m_frmVarReg->windowTitle();
        form.chip = m_frmVarReg->GetChip();
        form.columnWidths = m_frmVarReg->GetColumnWidths();
        forms.append(form);
    }
    if (m_frmVarMap) {
        ProjectForm form;
        form.type = FORM_CODE_VARS;
        form.title = m_frmVarMap->windowTitle();
        form.mapFile = m_frmVarMap->GetRelativePath();
        form.columnWidths = m_frmVarMap->GetColumnWidths();
        form.descriptions = m_frmVarMap->GetDescriptions();
        forms.append(form);
    }
    if (m_frmLog)
        forms.append(FormOf(FORM_RUN_LOG, m_frmLog));
    if (m_frmCmd) {
        ProjectForm form = FormOf(FORM_RTT_TERMINAL, m_frmCmd);
        m_frmCmd->GetConsoleParam(form.console);
        forms.append(form);
    }
    if (m_frmRTT) {
        ProjectForm form = FormOf(FORM_RTT_DATA, m_frmRTT);
        form.graph = m_frmRTT->GetGraphParam();
        form.scroll = m_frmRTT->GetXScrollParam();
        QList<RttVarRow *> rows;
        m_frmRTT->GetVarRows(rows);
        form.rows = TakeAll(rows);
        form.dynPages = FromDynRttPages(m_frmRTT->GetDynRttPages());
        form.dynActivePage = m_frmRTT->GetActivePage();
        form.dynFlatNames = m_frmRTT->GetVarNames();
        form.dynDivider = m_frmRTT->GetDynSampleDiv();
        form.dynCrcMode = m_frmRTT->GetDynCrcMode();
        forms.append(form);
    }
    if (m_frmMotor) {
        ProjectForm form = FormOf(FORM_MOTOR, m_frmMotor);
        form.columnWidths = m_frmMotor->GetColumnWidths();
        QList<ParamRowInfo *> rows;
        m_frmMotor->GetVars(rows);
        form.params = TakeAll(rows);
        forms.append(form);
    }
    if (m_frmSvd) {
        ProjectForm form;
        form.type = FORM_REGISTERS;
        form.title = m_frmSvd->windowTitle();
        form.page = m_frmSvd->GetPage();
        form.chip = QString::number(m_frmSvd->GetChipType());
        forms.append(form);
    }
    for (const FrmVarView *view : m_viewForms) {
        ProjectForm form = FormOf(FORM_VALUE, view);
        form.columnWidths = view->GetColumnWidths();
        form.hiddenColumns = view->GetHiddenColumns();
        QList<RttVarRow *> rows;
        view->GetVars(rows);
        form.rows = TakeAll(rows);
        forms.append(form);
    }
    for (const FrmVarPlot *plot : m_plotForms) {
        ProjectForm form = FormOf(FORM_CURVE, plot);
        form.graph = plot->GetGraphParam();
        form.scroll = plot->GetXScrollParam();
        form.filter = plot->GetXFilterParam();
        form.curves = plot->GetCurves();
        forms.append(form);
    }
    for (const FrmTrigger *trigger : m_triggerForms) {
        ProjectForm form = FormOf(FORM_TRIGGER, trigger);
        form.graph = trigger->GetGraphParam();
        trigger->GetTriggerParam(form.trigger);
        forms.append(form);
    }
    for (const FrmRecorder *recorder : m_recorderForms) {
        ProjectForm form = FormOf(FORM_RECORDER, recorder);
        form.graph = recorder->GetGraphParam();
        recorder->GetRecorderParam(form.recorder);
        forms.append(form);
    }
    for (const FrmWriter *writer : m_writerForms) {
        ProjectForm form = FormOf(FORM_PARAMETER, writer);
        form.columnWidths = writer->GetColumnWidths();
        QList<ParamRowInfo *> rows;
        writer->GetRows(rows);
        form.params = TakeAll(rows);
        forms.append(form);
    }
    for (ProjectForm &form : forms)
        form.extras = m_keptExtras.value({form.type, form.title});
    for (const ProjectForm &kept : m_keptForms)
        forms.append(kept);
    project.keptSections = m_keptSections;
}

bool MainWindow::SaveProj(const QString &path, QString *error)
{
    AccessLease lease;
    const int entered = AccessArbiter::instance().Enter(kProjectPriority, kSaveMask,
                                                        QStringLiteral("MainWindow::SaveProj"),
                                                        kGateWaitMs, &lease);
    if (entered != AccessArbiter::ENTER_GRANTED) {
        if (error)
            *error = AccessArbiter::ResultText(entered);
        qWarning().noquote() << "MainWindow::SaveProj" << AccessArbiter::ResultText(entered);
        return false;
    }
    QByteArray text;
    QString failure;
    // A file the program would refuse to open again must not take the place of one it opens.
    if (!SaveableText(text, &failure)) {
        failure = tr("%1: 工程超出可以打开的范围, 未写入: %2").arg(path, failure);
        qWarning().noquote() << "MainWindow::SaveProj" << failure;
        if (error)
            *error = failure;
        return false;
    }
    if (!CProjectFile::Save(path, text, &failure)) {
        qWarning().noquote() << "MainWindow::SaveProj" << failure;
        if (error)
            *error = failure;
        return false;
    }
    return true;
}

bool MainWindow::SaveableText(QByteArray &text, QString *error) const
{
    ProjectData project;
    CollectProject(project);
    text = CProjectWriter::Write(project);
    return CProjectReader::CheckReadable(text, error);
}

bool MainWindow::CanSaveProject(QString *error)
{
    QByteArray text;
    return SaveableText(text, error);
}

QString MainWindow::SaveProjAs(const QString &folder)
{
    return SaveProjAsAsked(folder, nullptr);
}

QString MainWindow::SaveProjAsAsked(const QString &folder, QString *error)
{
    QString start = folder;
    if (start.isEmpty()) {
        start = GetDataDir();
        const QString model = m_frmVarMap ? m_frmVarMap->GetModelFilePath() : QString();
        if (!model.isEmpty() && QFileInfo::exists(model)) {
            const QString modelFolder = QFileInfo(model).absolutePath().replace(QLatin1Char('\\'), QLatin1Char('/'));
            start = modelFolder.left(modelFolder.lastIndexOf(QLatin1Char('/')));
        }
    }
    QString name = Prompter().GetSaveFileName(this, tr("选择配置保存的位置"), start,
                                              QStringLiteral("orvane (*.orvane *.vytviewer)"));
    if (name.isEmpty())
        return QString();
    if (!name.endsWith(QLatin1String(".vytviewer")) && !name.endsWith(QLatin1String(".orvane")))
        name += QLatin1String(".orvane");
    QString failure;
    if (!SaveProj(name, &failure)) {
        // Nothing was written: the caller must not take this name as the project's.
        if (error)
            *error = failure;
        else
            Prompter().Information(this, tr("提示"), tr("配置保存失败-") + name + QLatin1Char('\n') + failure);
        return QString();
    }
    return name;
}

bool MainWindow::SaveCurrentProj(bool notice)
{
    if (m_projPath.isEmpty()) {
        const QString name = SaveProjAs(QString());
        if (name.isEmpty())
            return false;
        AdoptProjPath(name);
        return true;
    }
    QString error;
    const bool saved = SaveProj(m_projPath, &error);
    UpdateWindowTitle();
    AddRecentProj();
    updateRecentFileActions();
    if (notice) {
        if (saved)
            TrayMessageDlg::showTip(tr("保存成功"), tr("配置保存成功-") + m_projPath, TrayMessageDlg::TipSuccess);
        else
            Prompter().Information(this, tr("提示"), tr("配置保存失败-") + m_projPath + QLatin1Char('\n') + error);
    }
    return saved;
}

bool MainWindow::OpenProj(const QString &path)
{
    qDebug().noquote() << "open proj: " << path;
    HandOverHold hold(this);
    if (!SaveBeforeLeaving())
        return false;
    QString error;
    if (!LoadProj(path, &error)) {
        // A program asked to end shows nothing more.
        if (!EndRequested())
            ShowRefusedProject(path, error);
        return false;
    }
    UpdateWindowTitle();
    AddRecentProj();
    updateRecentFileActions();
    return true;
}

bool MainWindow::OpenLastProj()
{
    if (!m_recentFileActs.isEmpty() && m_recentFileActs.first()->isVisible()) {
        m_recentFileActs.first()->trigger();
        return !m_projPath.isEmpty();
    }
    const QString path = QCoreApplication::applicationDirPath() + QStringLiteral("/template.orvane");
    const bool loaded = LoadProj(path);
    if (!loaded && m_frmTab->count() == 0)
        InitFirstPage(m_frmTab, tr("标签页0"));
    qInfo().noquote() << "MainWindow::OpenLastProj" << "ORVANE_EMBEDDED_DIAGNOSTIC"
                      << tr("default project load path: %1, exists: %2, loaded: %3, pages: %4, checked: %5")
                             .arg(path)
                             .arg(QFileInfo::exists(path) ? 1 : 0)
                             .arg(loaded ? 1 : 0)
                             .arg(m_frmTab->count())
                             .arg(m_frmTab->count() > 0 ? 1 : 0);
    m_projPath.clear();
    PublishResourceContext(0);
    return loaded;
}

void MainWindow::openRecentFile()
{
    auto *action = qobject_cast<QAction *>(sender());
    if (!action)
        return;
    const QString path = action->data().toString();
    if (path.isEmpty())
        return;
    HandOverHold hold(this);
    if (!SaveBeforeLeaving())
        return;
    QString error;
    if (LoadProj(path, &error)) {
        UpdateWindowTitle();
        AddRecentProj();
        updateRecentFileActions();
        return;
    }
    qWarning().noquote() << tr("配置加载失败: %1: %2").arg(path, error);
    if (EndRequested())
        return;
    if (Prompter().Question(this, tr("提示"),
                            tr("配置加载失败，是否从最近工程中删除?") + QStringLiteral("\n\n") + path + QLatin1Char('\n') + error,
                            QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    RemoveRecentProj(path);
    updateRecentFileActions();
}
