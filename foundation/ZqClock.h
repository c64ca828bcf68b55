#pragma once

#include <ctime>
#include <functional>
#include <optional>
#include <string>

// The time that names files and stamps log lines. Tests install a fixed clock;
// an empty function gives back the system clock.
std::time_t ZQ_CurrentTime();
void ZQ_SetCurrentTimeSource(std::function<std::time_t()> source);

// strftime of the local time t in the "C" locale (English names, '.' and AM/PM
// whatever the user's locale). Nothing when the result needs more than
// bufferSize bytes including its terminator.
std::optional<std::string> ZQ_FormatLocalTimeC(const std::string& format, std::time_t t,
                                               std::size_t bufferSize);
