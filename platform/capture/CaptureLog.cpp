/*
 * Defines the Qt logging category lcCapture, filtered as orvanta.capture.
 */
#include "platform/capture/CaptureLog.h"

Q_LOGGING_CATEGORY(lcCapture, "orvanta.capture")
