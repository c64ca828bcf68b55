#pragma once

#include <cstddef>
#include <string>

// Text files may come from a Windows copy of the program: a text that is valid
// UTF-8 as a whole stays as it is; any other text is read whole as
// Windows-1252 and converted to UTF-8.
std::string ZQ_DecodeTextToUtf8(const std::string& bytes);

// Length of the valid UTF-8 character starting at bytes[i], or 0 when none
// starts there.
std::size_t ZqUtf8SequenceLength(const std::string& bytes, std::size_t i);

// True when bytes are entirely valid UTF-8.
bool ZQ_IsValidUtf8(const std::string& bytes);
