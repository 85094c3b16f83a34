#pragma once

#include <QString>

// The state word that ends a link's description, in the user's language.
// "已打开" / "已关闭": the probe, serial and BLE links.
QString LinkOpenStateText(bool open);
// "已连接" / "未连接": the two TCP links.
QString LinkConnectStateText(bool connected);
