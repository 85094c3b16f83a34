#pragma once

#include <QMetaType>

// What the X axis of a plot counts: the sample index or the time in seconds.
enum enumXTag : int {
    XTagSample = 0,
    XTagTime = 1,
};
Q_DECLARE_METATYPE(enumXTag)

// The settings of one plot, kept by the plot windows and saved in the project file.
//
// xCount is the number of points the X axis shows while data scrolls in. 0 (or less) means no
// window at all: the plot then never moves the X axis by itself, and the user zooms, pans or
// fits the view ("曲线全览"); StartPlot leaves the range alone too.
//
// lineStyle: 0 none, 1 line, 2 step left, 3 step right, 4 step centre, 5 impulse.
// scatterStyle: 0 none, 1 dot, 2 cross, 3 plus, 4 circle, 5 disc, 6 square, 7 diamond,
// 8 star, 9 triangle. Points are drawn only where they lie at least a few pixels apart, so a
// dense curve stays a clean line and the marks appear as the user zooms in.
struct GraphParam
{
    double xCount = 1000.0;
    int xTag = XTagSample;
    double min = -500.0;
    double max = 500.0;
    bool autoRange = true;
    bool subMode = false;
    int subCols = 1;
    int lineStyle = 1;
    int scatterStyle = 1;

    static constexpr int kLineStyleCount = 6;
    static constexpr int kScatterStyleCount = 10;

    bool operator==(const GraphParam &other) const;
    bool operator!=(const GraphParam &other) const { return !(*this == other); }
};
