#pragma once

#include "dynrttconfig.h"
#include "irttwindowhost.h"

#include <QList>

class VarDef;

// An RTT data window for tests. SetFields gives it one series (and one owned VarDef) per
// field; DispatchRttSamples files the batch entries as the real window does: named after
// the dynamic item in dynamic mode, else "rtt_channel1.data<i>", the values dealt out over
// the series in turn through each series' formula with statistics.
class FakeRttWindow : public IRttWindowHost
{
public:
    FakeRttWindow() = default;
    ~FakeRttWindow() override;
    FakeRttWindow(const FakeRttWindow &) = delete;
    FakeRttWindow &operator=(const FakeRttWindow &) = delete;

    void SetFields(const RttDataFields &fields);
    const QList<VarDef *> &Series() const { return m_series; }

    bool dynamic = false;
    DynRttConfig config;
    int generation = 0;
    int dispatchCalls = 0;

    bool IsDynamicRtt() const override { return dynamic; }
    const DynRttConfig &AppliedDynRttConfig() const override { return config; }
    RttDataFields GetDynRttItems() const override { return m_fields; }
    void DispatchRttSamples(const QVector<VarValue> &values, SampleBatch &batch) override;

private:
    RttDataFields m_fields;
    QList<VarDef *> m_series;
};
