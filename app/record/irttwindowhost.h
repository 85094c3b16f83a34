#pragma once

#include "rttdatafield.h"
#include "varsamples.h"

#include <QList>

class DynRttConfig;

// What the engine needs of the one RTT data window (FrmRTT implements it). The analysis
// thread calls every operation here while it holds the engine mutex; the window changes
// what they return only while it holds that mutex too.
class IRttWindowHost
{
public:
    virtual ~IRttWindowHost();

    // True while dynamic RTT is in use.
    virtual bool IsDynamicRtt() const = 0;
    // The dynamic-RTT configuration in use (its frame size and item layout).
    virtual const DynRttConfig &AppliedDynRttConfig() const = 0;
    // A copy of the field list, one entry per channel-1 data series; empty when nothing of
    // channel 1 is to be decoded.
    virtual RttDataFields GetDynRttItems() const = 0;
    // The same operation under the name the RTT window's own code uses.
    RttDataFields GetRttFields() const { return GetDynRttItems(); }
    // Files one VarSamples per series into the batch and deals the values out over the series
    // in turn, each through its series' formula with statistics.
    virtual void DispatchRttSamples(const QVector<VarValue> &values, SampleBatch &batch) = 0;
};
