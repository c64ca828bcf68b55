#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Number and boolean texts of the settings file. They never depend on the
// locale: the decimal separator is always ".".

// Shortest text that reads back as the same double, in fixed notation, always
// holding a "." (so "2" becomes "2.0").
std::string ZQ_FormatSettingsFloat(double value);
// An optional sign and at least one digit, nothing else, within 64 bits.
std::optional<int64_t> ZQ_ParseSettingsInteger(const std::string& text);
// "True" or "False" without regard to case.
std::optional<bool> ZQ_ParseVclBoolean(const std::string& text);
