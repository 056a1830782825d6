/*
 * Defines the labels layer's logging category, named station.labels for filter rules.
 */
#include "labels/log.h"

Q_LOGGING_CATEGORY(lcLabels, "station.labels")
