#pragma once

#include <QList>
#include <QString>

// One tab page as a project keeps it.
struct TabPageInfo
{
    QString title;
    QString geometry; // Base64 of the page's saved widget geometry
    QString state;    // Base64 of the page's saved dock state (version 0)
    bool checked = false;
};

// The whole tab set as a project keeps it.
struct TabPagesState
{
    int curPage = 0;
    QList<TabPageInfo> pages;
};
