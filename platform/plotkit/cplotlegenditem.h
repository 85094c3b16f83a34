#pragma once

#include <cplotqcp.h>

#include <QFont>
#include <QMargins>
#include <QSize>
#include <QString>

// A curve's entry in a legend. A legend lays out every entry at each replot, and each time the
// entry measured its text again: with a hundred curves that was most of a replot. This entry
// keeps the size it measured for as long as what the size depends on (the curve's name, the
// font, the legend's icon size and padding, the margins) stays the same, and a text measured
// for another entry of the same font (a plot made again) is not measured again; it measures
// and draws as QCustomPlot's own entry does. An entry laid out wholly outside the plot's viewport (a long
// legend in a small window) is not drawn: nothing of it could be seen, and drawing its text
// shaped it at every replot. Nor is its text measured when it lies below the viewport whatever
// the entries above it measure (a legend hanging from the top of its axis rectangle): it takes
// the room of its icon, and the legend is as wide as the entries that can be seen need.
class CPlotLegendItem : public QCPPlottableLegendItem
{
public:
    CPlotLegendItem(QCPLegend *legend, QCPAbstractPlottable *plottable);

    // Gives the plottable an entry of this kind in the legend, as
    // QCPAbstractPlottable::addToLegend gives one of its own; false when the legend already
    // has an entry for it or belongs to another plot.
    static bool AddTo(QCPLegend *legend, QCPAbstractPlottable *plottable);

protected:
    QSize minimumOuterSizeHint() const override;
    void draw(QCPPainter *painter) override;

private:
    // Whether the entry lies wholly below the plot's viewport whatever the sizes of the entries
    // above it (a legend that hangs from the top of its axis rectangle only).
    bool BelowView() const;

    // The entry's place in its legend when last looked for.
    mutable int m_index = -1;
    mutable bool m_measured = false;
    mutable QString m_text;
    mutable QFont m_font;
    mutable QSize m_iconSize;
    mutable int m_padding = 0;
    mutable QMargins m_margins;
    mutable QSize m_size;
};
