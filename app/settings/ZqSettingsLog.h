#pragma once

#include <QLoggingCategory>

// Diagnostics of the settings area ("orvanta.settings").
Q_DECLARE_LOGGING_CATEGORY(lcSettings)
