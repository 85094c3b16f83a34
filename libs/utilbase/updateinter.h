#pragma once

#include "utilbase_global.h"

#include <QObject>
#include <QPointer>
#include <QString>

class QProcess;
class QWidget;

// Starts the tool family's updater "vytupdate.exe" from the application's folder and hands
// its verdict ("status$message$") to FinishUpdate, which users override to show it.
class UTILBASE_EXPORT UpdateInter : public QObject
{
    Q_OBJECT

public:
    explicit UpdateInter(QWidget *parent = nullptr);
    ~UpdateInter() override;

    void CheckUpdate(const QString &program, const QString &iniFile, const QString &third,
                     bool flag);
    virtual void FinishUpdate(bool success, const QString &message);

public slots:
    void getOutput();

private:
    QString GetUrl(const QString &program, const QString &iniFile);
    void StopProcess();

    QPointer<QWidget> m_parent;
    QProcess *m_process = nullptr;
};
