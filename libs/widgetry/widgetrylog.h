#pragma once

#include <QLoggingCategory>

// Debug lines of the drag, drop and editor code and of the language loader.
Q_DECLARE_LOGGING_CATEGORY(lcWidgetry)
