#pragma once

// What the recorder's tests share: channels and buffer reports in one expression, and the
// engine with the test variables and a scripted prompter around each test function.
#include "curvetestsupport.h"
#include "fakeprompter.h"
#include "recorderbufferinfo.h"
#include "recorderparam.h"
#include "triggertestsupport.h"

#include <QList>
#include <QString>
#include <QTest>

#include <memory>

inline RecorderChannel Channel(int number, const QString &name, quint32 addr, quint32 width,
                               const QString &color = QStringLiteral("#000000"))
{
    RecorderChannel channel;
    channel.channel = number;
    channel.name = name;
    channel.addr = addr;
    channel.width = width;
    channel.color = color;
    return channel;
}

// count buffers, buffer i of sizes[i] bytes (named "Recorder<i>").
inline RecorderBufferInfo Buffers(int count, const QList<quint32> &sizes, quint32 timeBase = 1)
{
    RecorderBufferInfo info;
    info.count = count;
    info.timeBase = timeBase;
    for (int i = 0; i < sizes.size(); ++i) {
        RttChannelDesc desc;
        desc.channel = i;
        desc.name = QStringLiteral("Recorder%1").arg(i);
        desc.size = sizes.at(i);
        info.buffers << desc;
    }
    return info;
}

// The engine with the test variables for a whole test program, and a new scripted prompter for
// each test function that must end with every answer taken and no prompt unscripted.
struct PromptedFixture
{
    void InitCase() { engine = std::make_unique<EngineWithTestVars>(); }
    void CleanupCase() { engine.reset(); }
    void Init() { prompter = std::make_unique<FakePrompter>(); }
    void Cleanup()
    {
        const int unscripted = prompter->unscripted;
        const int pending = prompter->Pending();
        prompter.reset();
        QCOMPARE(unscripted, 0);
        QCOMPARE(pending, 0);
    }

    std::unique_ptr<EngineWithTestVars> engine;
    std::unique_ptr<FakePrompter> prompter;
};
