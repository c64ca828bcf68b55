#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Low-level reads and writes on file descriptors and whole files, shared by the
// file helpers so that short writes and interrupted calls are handled once.

// Writes all size bytes, completing short writes; false on the first error.
bool ZqWriteAll(int fd, const char* data, std::size_t size);

// Copies everything from in to out in chunks of chunkSize bytes; copied
// receives the number of bytes written. False on a read or write error.
bool ZqCopyAll(int in, int out, std::size_t chunkSize, std::int64_t& copied);

// The whole file as bytes; false (and no bytes) when it cannot be opened or
// read, a folder included.
bool ZqReadWholeFile(const std::string& path, std::string& bytes);

// Creates a new, uniquely named hidden file beside path (same folder, so a
// rename onto path stays on one file system) and returns its descriptor, or
// -1; tmpName receives its name.
int ZqCreateTemporaryBeside(const std::string& path, std::string& tmpName);

// Renames from to to, but never over an existing entry (errno EEXIST then).
// Where the file system lacks RENAME_NOREPLACE a file is hard-linked and
// unlinked instead, and anything else is renamed after checking the target.
bool ZqRenameNoReplace(const std::string& from, const std::string& to);
