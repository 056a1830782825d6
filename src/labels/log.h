#pragma once

#include <QLoggingCategory>

// The labels layer's log: job, layout, box and port in every line.
Q_DECLARE_LOGGING_CATEGORY(lcLabels)
