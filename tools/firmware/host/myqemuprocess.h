#pragma once

#include <QProcess>

// A QProcess whose child dies with the process that started it, so that an emulator cannot
// outlive a test that crashed before it could stop it.
class MyQemuProcess : public QProcess
{
public:
    explicit MyQemuProcess(QObject *parent = nullptr);

protected:
    void setupChildProcess() override;
};
