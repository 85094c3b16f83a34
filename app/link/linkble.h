#pragma once

#include "linkcommu.h"

#include <QString>

// The Bluetooth LE link type. There is no BLE transport: the link never opens and every
// transfer fails.
class CLinkBLE : public CLinkCommu
{
    Q_OBJECT

public:
    explicit CLinkBLE(QObject *parent = nullptr);
    ~CLinkBLE() override;

    bool Open() override;
    bool Close() override;
    bool IsOpen() const override;
    // "蓝牙[bleName] " and the closed state.
    QString Description() const override;

    bool ReadTransact(quint32 addr, int size, QByteArray &out, int timeoutMs) override;
    bool WriteTransact(quint32 addr, int size, const QByteArray &data, int timeoutMs) override;
};
