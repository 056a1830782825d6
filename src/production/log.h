#pragma once

#include <QLoggingCategory>

namespace tavro::production {

// The screen, the reading thread and its cycle.
Q_DECLARE_LOGGING_CATEGORY(lcProducao)

} // namespace tavro::production
