/*
 * Picks the translated state word for a link; the text is looked up at each call, in the
 * "LinkState" context.
 */
#include "linkstatetext.h"

#include <QCoreApplication>

QString LinkOpenStateText(bool open)
{
    return open ? QCoreApplication::translate("LinkState", "已打开")
                : QCoreApplication::translate("LinkState", "已关闭");
}

QString LinkConnectStateText(bool connected)
{
    return connected ? QCoreApplication::translate("LinkState", "已连接")
                     : QCoreApplication::translate("LinkState", "未连接");
}
