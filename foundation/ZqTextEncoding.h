#pragma once

#include <string>

// Text files may come from a Windows copy of the program: valid UTF-8 stays as
// it is, any other byte is read as Windows-1252 and converted to UTF-8.
std::string ZQ_DecodeTextToUtf8(const std::string& bytes);

// True when bytes are entirely valid UTF-8.
bool ZQ_IsValidUtf8(const std::string& bytes);
