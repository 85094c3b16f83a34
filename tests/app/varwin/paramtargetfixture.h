#pragma once

// What the writer and motor-panel tests against the simulated target share: the target
// program behind the TCP-client link with the engine's main window and a scripted prompter,
// the bytes a value takes in the target's little-endian RAM, and a slider moved as the mouse
// moves it.
#include "fakeenginewindow.h"
#include "fakeprompter.h"
#include "globalparams.h"
#include "linkmanager.h"
#include "linktype.h"
#include "myslider.h"
#include "simtargetrunner.h"
#include "varhandle.h"

#include <QByteArray>
#include <QTest>
#include <QtEndian>

#include <functional>
#include <memory>

inline QByteArray Le32(qint32 value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

inline QByteArray LeFloat(float value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// Pressed, moved to the position, released: sliderMoved, then sliderReleased.
inline void Drag(MySlider *slider, int position)
{
    slider->setSliderDown(true);
    slider->setSliderPosition(position);
    slider->setSliderDown(false);
}

// The simulated target program listening on 127.0.0.1, the main window that drives the engine
// over the TCP-client link to it (installed as g_mainWindow) and a prompter. A test creates it
// in init, calls Stop before it deletes its form, and deletes it in cleanup.
class ParamTargetLink
{
public:
    ParamTargetLink() = default;
    ParamTargetLink(const ParamTargetLink &) = delete;
    ParamTargetLink &operator=(const ParamTargetLink &) = delete;

    ~ParamTargetLink()
    {
        delete window;
        delete prompter;
        target.reset();
    }

    bool Start(QString &error)
    {
        g_globalParams.linkType = LINK_TCP_CLIENT;
        g_globalParams.remoteIP = QStringLiteral("127.0.0.1");
        g_globalParams.uiInterval = 20;
        target = std::make_unique<CSimTargetRunner>();
        if (!target->Start({QStringLiteral("--listen"), QStringLiteral("0")}, error))
            return false;
        g_globalParams.remotePort = QString::number(target->Port());
        prompter = new FakePrompter;
        window = new FakeEngineWindow;
        window->dropOnFailEvent = true;
        window->Install();
        return true;
    }

    // The form is what the engine reads (its variables made by makeVars), and it shows every
    // batch.
    template <class Form>
    void Watch(Form *form, std::function<void(QList<VarDef *> &)> makeVars)
    {
        window->makeVars = std::move(makeVars);
        window->collect = [form](QList<VarDef *> &all, QList<VarDef *> &watched) {
            form->CollectReadVars(all, watched);
        };
        window->onBatch = [form](const SampleBatch &batch) { form->UpdateValues(batch); };
        VarHandle::instance()->ReloadVars();
    }

    // Disconnects and lets go of the form.
    void Stop()
    {
        if (!window)
            return;
        window->onBatch = nullptr;
        window->DoDisConnect();
        window->collect = nullptr;
        window->makeVars = [](QList<VarDef *> &) {};
        VarHandle::instance()->ReloadVars();
    }

    // Empty when the read fails.
    QByteArray Ram(quint32 addr, int size)
    {
        QByteArray bytes;
        if (!LinkManager::instance()->ReadMem(addr, size, bytes))
            return QByteArray();
        return bytes;
    }

    bool WriteRam(quint32 addr, const QByteArray &bytes)
    {
        return LinkManager::instance()->WriteMem(addr, bytes.size(), bytes);
    }

    bool WaitBatches(int count)
    {
        const int wanted = window->batches + count;
        return QTest::qWaitFor([this, wanted] { return window->batches >= wanted; }, 5000);
    }

    std::unique_ptr<CSimTargetRunner> target;
    FakeEngineWindow *window = nullptr;
    FakePrompter *prompter = nullptr;
};
