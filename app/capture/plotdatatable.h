#pragma once

class CPlotKit;
class QSplitter;

// Puts the plot and its data table side by side in the splitter, in two equal parts. The table
// is hidden until the user shows it, and only then is it made: until then a bare widget holds
// its place in the splitter (its share and its hidden state, which the table takes over), so
// that windows whose table is never shown do not build one.
void PlacePlotAndDataTable(QSplitter *splitter, CPlotKit *plot);
