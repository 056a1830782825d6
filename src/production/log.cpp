/*
 * Defines the logging category declared in log.h; filter rules match it as "station.production".
 */
#include "production/log.h"

namespace tavro::production {

Q_LOGGING_CATEGORY(lcProducao, "station.production")

} // namespace tavro::production
