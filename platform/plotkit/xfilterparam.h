#pragma once

#include <QMetaType>
#include <QString>

// The comparison of a reference-value sample filter.
enum enumRefType : int {
    RefGreater = 0,      // ">"
    RefGreaterEqual = 1, // ">="
    RefEqual = 2,        // "=="
    RefLessEqual = 3,    // "<="
    RefLess = 4,         // "<"
};
Q_DECLARE_METATYPE(enumRefType)

// The sample filter of a curve window: filterType 0 keeps a new sample of a curve only where
// the reference curve refName meets "refType refValue" at the same point, 1 keeps every sample.
//
// IsValid: the filter is on (filterType 0), names a reference curve, uses one of the five
// comparisons and has a finite reference value; anything else filters nothing.
//
// CheckMatch compares the way a user reads the numbers on screen: a target variable of type
// float holds 0.1 as 0.100000001490116..., so "==" matches when the two values differ by no
// more than one part in a million of the larger one; ">=" and "<=" include that band, ">"
// and "<" exclude it. A NaN value or an unknown comparison never matches.
struct XFilterParam
{
    int filterType = 1;
    QString refName;
    enumRefType refType = RefGreater;
    double refValue = 0.0;

    bool IsValid() const;
    bool CheckMatch(double value) const;

    bool operator==(const XFilterParam &other) const;
    bool operator!=(const XFilterParam &other) const { return !(*this == other); }
};
