#pragma once

#include <QLoggingCategory>

namespace tavro::ui {

// Dialogs, the error handler and reports.
Q_DECLARE_LOGGING_CATEGORY(lcUi)

} // namespace tavro::ui
