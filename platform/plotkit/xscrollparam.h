#pragma once

#include <QMetaType>
#include <QString>
#include <QVector>

// The edge on which a trigger-driven X scroll fires.
enum enumTrigType : int {
    TrigRising = 0,
    TrigFalling = 1,
    TrigBoth = 2,
};
Q_DECLARE_METATYPE(enumTrigType)

// How the X axis of a live plot follows new data: scrollType 0 keeps the newest point at the
// right edge (timer), 1 moves only when the curve trigName crosses trigValue (trigger), 2 not
// at all. trigHold keeps the view still between triggers. The first four fields are saved in
// the project file; trigHold is not.
//
// CheckMatch works like a scope trigger over a stream cut into batches:
// - rising: a sample at or above trigValue whose previous sample was below it; falling: a
//   sample at or below trigValue whose previous sample was above it; both: either;
// - the first sample of a batch compares with the last sample of the batch before, so an
//   edge between two batches is found; the very first sample after construction, ResetTrigger
//   or a change of the record only seeds the comparison and never fires;
// - NaN samples are passed over: they neither fire nor become the previous sample, so a gap
//   in the data neither invents nor hides an edge; a NaN trigValue never fires;
// - an unknown trigType never fires but still follows the samples.
// The previous sample is run-time state: copying the record copies it, and the plot resets it
// when the record is set, when scrolling is switched and before an acquisition.
struct XScrollParam
{
    int scrollType = 0;
    QString trigName;
    enumTrigType trigType = TrigRising;
    double trigValue = 0.0;
    bool trigHold = false;

    // The index of the first trigger in this batch, -1 when there is none.
    int CheckMatch(const QVector<double> &values);
    void ResetTrigger();
    bool HasPrevious() const { return m_hasPrevious; }

    // The saved fields only (not the run-time previous sample).
    bool operator==(const XScrollParam &other) const;
    bool operator!=(const XScrollParam &other) const { return !(*this == other); }

private:
    double m_previous = 0.0;
    bool m_hasPrevious = false;
};
