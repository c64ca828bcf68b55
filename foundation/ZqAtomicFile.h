#pragma once

#include <string>

// Replaces the file at path with bytes: the bytes go to a new temporary file in
// the same folder, which is then renamed over the original. On failure the
// original is untouched, the temporary file is removed and false comes back.
// A symbolic link at path is replaced, never followed.
bool ZQ_WriteFileAtomic(const std::string& path, const std::string& bytes);
