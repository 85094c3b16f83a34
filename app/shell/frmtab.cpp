/*
 * Runs a tab widget whose pages are separate dock areas with a check box each, and saves and
 * restores the whole set. The state exists twice: in the live pages and in the snapshot formed by
 * curPage and pages. GetPagesInfo copies the live pages into the snapshot; SetPagesInfo fills only
 * the snapshot, and the tabs do not change until ApplyPages runs. A changed box reaches listeners
 * through the connection made in AddPage, while closing a page emits the same signal by hand.
 */
#include "frmtab.h"

#include "mwindow.h"
#include "prompter.h"

#include <QByteArray>
#include <QCheckBox>
#include <QCursor>
#include <QDebug>
#include <QMenu>
#include <QTabBar>

FrmTab::FrmTab(QWidget *parent) : QTabWidget(parent)
{
    setTabsClosable(true);
    setTabPosition(QTabWidget::South);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &FrmTab::menuRequested);
    connect(this, &QTabWidget::tabCloseRequested, this, &FrmTab::closeReq);
    while (count() > 0) {
        QWidget *page = widget(0);
        removeTab(0);
        delete page;
    }
}

FrmTab::~FrmTab() = default;

QString FrmTab::DefaultTitle(int index)
{
    return tr("标签页%1").arg(index);
}

int FrmTab::AddPage(const QString &title, bool checked)
{
    auto *page = new MWindow(this);
    const int index = addTab(page, title);
    auto *box = new QCheckBox(this);
    // Set before the signal is connected, so a page created as checked emits no pageChecked; later
    // changes of the box do, whether by click or by code.
    box->setChecked(checked);
    page->SetCheckBox(box);
    tabBar()->setTabButton(index, QTabBar::LeftSide, box);
    connect(box, &QCheckBox::stateChanged, this,
            [this, page](int state) { emit pageChecked(page, state != Qt::Unchecked); });
    return index;
}

void FrmTab::InitPage(int index, const QString &name)
{
    qDebug().noquote() << QStringLiteral("InitPage: %1-%2").arg(index).arg(name);
    // With two pages present, index 4 and name "X" append pages 2 and 3 under default titles and
    // page 4 as "X". An index that already exists, or a negative one, adds nothing.
    while (count() <= index) {
        const int added = AddPage(QString(), false);
        qDebug().noquote() << QStringLiteral("add page %1").arg(added);
        const QString title = (added == index && !name.isEmpty()) ? name : DefaultTitle(added);
        setTabText(added, title);
        qDebug().noquote() << QStringLiteral("set page name: %1=%2").arg(added).arg(title);
    }
}

void FrmTab::InitPages(int count)
{
    qDebug().noquote() << QStringLiteral("Init %1 pages").arg(count);
    // The parameter hides the member function of the same name, hence this->count(). Surplus pages
    // are not removed.
    while (this->count() < count)
        AddPage(QString(), false);
}

void FrmTab::Clear()
{
    // The page in view goes last, so that no other page is shown (and laid out) on its way out.
    const int inView = currentIndex();
    // Going downwards keeps the indexes still to be visited valid. With four pages and page 1 in
    // view, pages 3, 2 and 0 go here, and the page in view is then at index 0 for the loop below.
    // removeTab does not delete the widget, so that is done by hand.
    for (int index = count() - 1; index >= 0; --index) {
        if (index == inView)
            continue;
        QWidget *page = widget(index);
        removeTab(index);
        delete page;
    }
    while (count() > 0) {
        QWidget *page = widget(0);
        removeTab(0);
        delete page;
    }
    curPage = 0;
    pages.clear();
}

bool FrmTab::HasTabName(const QString &name) const
{
    for (int i = 0; i < count(); ++i) {
        if (tabText(i) == name)
            return true;
    }
    return false;
}

TabPagesState FrmTab::GetPagesInfo()
{
    pages.clear();
    curPage = currentIndex();
    for (int i = 0; i < count(); ++i) {
        MWindow *page = GetPage(i);
        TabPageInfo info;
        info.title = tabText(i);
        if (page) {
            if (page->WasShown()) {
                info.state = QString::fromLatin1(page->saveState(0).toBase64());
                info.geometry = QString::fromLatin1(page->saveGeometry().toBase64());
            } else {
                info.state = page->GivenState();
                info.geometry = page->GivenGeometry();
            }
            info.checked = page->CheckBox() && page->CheckBox()->isChecked();
        }
        // An entry is added even for a tab without an MWindow, so that list positions keep
        // matching tab indexes and curPage.
        pages.append(info);
    }
    return TabPagesState{curPage, pages};
}

void FrmTab::SetPagesInfo(const TabPagesState &state)
{
    curPage = state.curPage;
    pages = state.pages;
}

void FrmTab::ApplyPages()
{
    if (pages.isEmpty())
        return;
    // Pages beyond the size of the snapshot are left as they are; an exact match needs Clear
    // first.
    InitPages(pages.size());
    for (int i = 0; i < pages.size(); ++i) {
        const TabPageInfo &info = pages.at(i);
        setTabText(i, info.title);
        MWindow *page = GetPage(i);
        if (!page)
            continue;
        const QByteArray geometry = QByteArray::fromBase64(info.geometry.toLocal8Bit());
        const QByteArray state = QByteArray::fromBase64(info.state.toLocal8Bit());
        if (!geometry.isEmpty())
            page->restoreGeometry(geometry);
        // The 0 must equal the version passed to saveState in GetPagesInfo, otherwise restoreState
        // refuses the data.
        if (!state.isEmpty())
            page->restoreState(state, 0);
        // Kept so that GetPagesInfo can hand back the same strings while the page has not been
        // shown.
        page->SetGivenLayout(info.geometry, info.state);
        if (page->CheckBox())
            page->CheckBox()->setChecked(info.checked);
    }
    if (curPage >= 0 && curPage < count())
        setCurrentIndex(curPage);
}

bool FrmTab::AnyPageChecked() const
{
    for (int i = 0; i < count(); ++i) {
        MWindow *page = GetPage(i);
        if (page && page->CheckBox() && page->CheckBox()->isChecked())
            return true;
    }
    return false;
}

bool FrmTab::IsPageChecked(int index) const
{
    if (index < 0 || index >= count())
        return true;
    MWindow *page = GetPage(index);
    // Within the range, a page without a check box counts as unchecked, the opposite of an index
    // outside it.
    return page && page->CheckBox() && page->CheckBox()->isChecked();
}

void FrmTab::SetPageChecked(int index, bool checked)
{
    MWindow *page = GetPage(index);
    if (page && page->CheckBox())
        page->CheckBox()->setChecked(checked);
}

MWindow *FrmTab::GetPage(int index) const
{
    if (index < 0 || index >= count())
        return nullptr;
    return qobject_cast<MWindow *>(widget(index));
}

int FrmTab::PageIndex(const QWidget *page) const
{
    for (int i = 0; i < count(); ++i) {
        if (widget(i) == page)
            return i;
    }
    return -1;
}

// The position is ignored: renaming acts on the current tab, which need not be the one under the
// pointer.
void FrmTab::menuRequested(const QPoint &pos)
{
    Q_UNUSED(pos)
    QMenu menu(this);
    QAction *rename = menu.addAction(tr("修改当前标签页名称"));
    QAction *add = menu.addAction(tr("添加标签页"));
    QAction *chosen = Prompter().ExecMenu(&menu, QCursor::pos());
    if (chosen == add)
        AddNamedPage();
    else if (chosen == rename)
        RenameCurrentPage();
}

void FrmTab::AddNamedPage()
{
    // Default titles count from 0, so with three tabs the proposal is number 3. A name already in
    // use starts another round with this proposal restored.
    const QString proposal = DefaultTitle(count());
    for (;;) {
        QString name = proposal;
        if (!Prompter().GetText(this, tr("新增标签页"), tr("请输入新的标签页名称:"), name) || name.isEmpty())
            return;
        if (HasTabName(name)) {
            Prompter().Information(this, tr("提示"), tr("标签页名称已使用，请输入新的名称!"));
            continue;
        }
        setCurrentIndex(AddPage(name, true));
        return;
    }
}

void FrmTab::RenameCurrentPage()
{
    const int index = currentIndex();
    if (index < 0)
        return;
    const QString old = tabText(index);
    QString name = old;
    // The unchanged name is ruled out before HasTabName, which would match the current tab itself.
    if (!Prompter().GetText(this, tr("修改标签页名称"), tr("输入新的标签页名称"), name) || name.isEmpty()
        || name == old)
        return;
    if (HasTabName(name)) {
        Prompter().Warning(this, tr("名称重复"), tr("您输入的标签名称与现有名称重复，请重新输入!"));
        return;
    }
    setTabText(index, name);
}

void FrmTab::closeReq(int index)
{
    if (index < 0 || index >= count())
        return;
    if (count() == 1) {
        Prompter().Warning(this, tr("提示"), tr("需要至少保留一个标签页用于显示数据!"));
        return;
    }
    if (Prompter().Question(this, tr("确认"), tr("确认关闭标签页[%1]?").arg(tabText(index)),
                            QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    // The pointer is fetched first because the index no longer denotes this page after removeTab.
    // Listeners need direct connections, as the page is deleted once both signals have returned.
    // pageRemoved comes first so that windows can leave before the page is reported as unchecked.
    QWidget *page = widget(index);
    removeTab(index);
    emit pageRemoved(page);
    emit pageChecked(page, false);
    delete page;
}
