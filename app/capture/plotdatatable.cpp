/*
 * Shares a splitter between a plot and a placeholder, and gives the plot a callback that builds
 * the table.
 */
#include "plotdatatable.h"

#include <cplotkit.h>
#include <dyntablewidget.h>

#include <QSplitter>

void PlacePlotAndDataTable(QSplitter *splitter, CPlotKit *plot)
{
    auto *place = new QWidget(splitter);
    splitter->addWidget(plot);
    splitter->addWidget(place);
    splitter->setSizes({500, 500});
    place->hide();
    plot->InitDataWidget([splitter, place]() {
        auto *table = new DynTableWidget;
        table->setObjectName(QStringLiteral("tableData"));
        const int index = splitter->indexOf(place);
        // replaceWidget hands back the widget it took out without deleting it, so the placeholder
        // is deleted here.
        if (index >= 0)
            delete splitter->replaceWidget(index, table);
        else
            splitter->addWidget(table);
        return table;
    });
}
