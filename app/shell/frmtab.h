#pragma once

#include "tabpageinfo.h"

#include <QList>
#include <QTabWidget>

class MWindow;
class QPoint;

// The main window's work area: one tab per page, each page an MWindow whose docks hold data
// windows, each tab with a check box that makes the page active (its windows are polled and
// fed). Tabs close through their close button after a question (never the last one); the tab
// bar's context menu renames and adds pages.
//
// curPage and pages are the snapshot a project saves and loads: they change only through
// GetPagesInfo, SetPagesInfo and Clear.
//
// The main window listens to pageChecked (a box changed, or a page goes: false) and to
// pageRemoved, emitted while a closed page is out of the tab widget but not yet deleted, so that
// the windows on it can be moved away. GUI thread only.
class FrmTab : public QTabWidget
{
    Q_OBJECT

public:
    explicit FrmTab(QWidget *parent = nullptr);
    ~FrmTab() override;

    // Appends a page with its check box set as given; the new tab's index.
    int AddPage(const QString &title, bool checked);
    // Adds unchecked pages until the index exists; an added page is titled name when it is the
    // one at index and name is not empty, otherwise by the default title. Existing pages keep
    // their titles.
    void InitPage(int index, const QString &name);
    // Adds untitled, unchecked pages until there are count.
    void InitPages(int count);
    // Removes and deletes every page; empties the snapshot.
    void Clear();
    bool HasTabName(const QString &name) const;

    // Captures the snapshot; a page never shown keeps the layout it was given (or none).
    TabPagesState GetPagesInfo();
    void SetPagesInfo(const TabPagesState &state);
    // Applies the snapshot: titles, geometries, dock states, check boxes and the current page.
    void ApplyPages();

    bool AnyPageChecked() const;
    // An index outside the pages counts as checked (a window on no page is active).
    bool IsPageChecked(int index) const;
    void SetPageChecked(int index, bool checked);
    MWindow *GetPage(int index) const;
    // The index of the page, -1 when it is no page of this widget.
    int PageIndex(const QWidget *page) const;

    // tr("标签页%1").
    static QString DefaultTitle(int index);

    int curPage = 0;
    QList<TabPageInfo> pages;

signals:
    void pageChecked(QWidget *page, bool checked);
    void pageRemoved(QWidget *page);

public slots:
    void menuRequested(const QPoint &pos);
    void closeReq(int index);

private:
    void AddNamedPage();
    void RenameCurrentPage();
};
