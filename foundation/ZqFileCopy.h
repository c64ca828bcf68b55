#pragma once

#include <string>

// Copies the bytes, permission bits and times of a regular file. The copy is made in
// a temporary file beside the target and then renamed into place, so a link
// planted at the target is replaced, never followed, and a failed copy leaves
// no partial target. With failIfExists an existing target (of any kind) makes
// the copy fail instead of being replaced.
bool ZQ_CopyFileContents(const std::string& from, const std::string& to, bool failIfExists);

// Copies a file, replacing an existing target.
bool ZQ_CopyFile(const std::string& source, const std::string& target);

// Deletes a file; true on success.
bool ZQ_DeleteFile(const std::string& path);

// True when anything (file, folder, link, even a dangling one) has this name.
bool ZQ_PathEntryExists(const std::string& path);
