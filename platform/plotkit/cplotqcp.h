#pragma once

// QCustomPlot's header, without the print-support module's umbrella header it includes on Qt 5,
// which brings every header of QtCore, QtGui and QtWidgets to each source that draws a plot.
// The plot's declarations need nothing of it beyond QWidget, which comes by name; the umbrella's
// guard, defined around the include, keeps it out. A source that uses another Qt class includes
// that class's header itself.
#include <QtWidgets/QWidget>

#ifndef QT_QTPRINTSUPPORT_MODULE_H
#define QT_QTPRINTSUPPORT_MODULE_H
#define CPLOTQCP_SKIPS_PRINTSUPPORT
#endif

#include <qcustomplot.h>

#ifdef CPLOTQCP_SKIPS_PRINTSUPPORT
#undef QT_QTPRINTSUPPORT_MODULE_H
#undef CPLOTQCP_SKIPS_PRINTSUPPORT
#endif
