/*
 * Defines the logging category that the update code's messages go under.
 */
#include "update/ZqUpdateLog.h"

Q_LOGGING_CATEGORY(lcUpdate, "orvanta.update")
