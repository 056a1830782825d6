#pragma once

#include <QLoggingCategory>

namespace tavro::ui {

// Dialogs, the error handler and reports.
Q_DECLARE_LOGGING_CATEGORY(lcUi)
// What the operator is told: the status line, messages and warnings, the fault banner, the
// screen's diagnostic log ("station.operator").
Q_DECLARE_LOGGING_CATEGORY(lcOperador)

} // namespace tavro::ui
