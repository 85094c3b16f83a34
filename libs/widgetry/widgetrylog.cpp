/*
 * Defines the category whose name logging rules use to switch these debug lines.
 */
#include "widgetrylog.h"

Q_LOGGING_CATEGORY(lcWidgetry, "orvane.widgetry")
