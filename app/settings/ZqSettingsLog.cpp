/*
 * Defines the logging category object behind the declaration in the header.
 */
#include "app/settings/ZqSettingsLog.h"

Q_LOGGING_CATEGORY(lcSettings, "orvanta.settings")
