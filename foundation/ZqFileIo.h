#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// Low-level reads and writes on file descriptors and whole files, shared by the
// file helpers so that short writes and interrupted calls are handled once.

// Writes all size bytes, completing short writes; false on the first error.
bool ZqWriteAll(int fd, const char* data, std::size_t size);

// fsync(2), close(2) and rename(2) as every writer of ours calls them, so
// that the test hook (ZqWriteFaults) reaches each step. 0 / true on success,
// otherwise -1 / false with errno set; ZqCloseFile closes fd either way.
int ZqSyncFile(int fd);
// fdatasync(2) and ftruncate(2), the same way.
int ZqDataSyncFile(int fd);
int ZqTruncateFile(int fd, std::int64_t size);
int ZqCloseFile(int fd);
bool ZqRenameFile(const std::string& from, const std::string& to);
// Makes the names in the folder of path durable (fsync of the folder), so a
// power cut after a rename cannot bring back the old file or lose the new one.
int ZqSyncFolderOf(const std::string& path);

// Copies everything from in to out in chunks of chunkSize bytes, but never
// more than limit bytes when limit is not negative; copied receives the number
// of bytes written. False on a read or write error.
bool ZqCopyAll(int in, int out, std::size_t chunkSize, std::int64_t& copied, std::int64_t limit = -1);

// Opens path with open(2) flags (O_RDONLY, O_WRONLY | O_APPEND | O_CREAT, ...)
// and keeps it only when it is a regular file. The open itself never blocks
// (a named pipe or a device is refused, not waited on) and the descriptor is
// close-on-exec, so no started program inherits it. Returns the descriptor,
// in blocking mode, or -1 with errno set (EISDIR for a folder, EINVAL for a
// pipe, device or socket). Every file of ours is opened through this.
int ZqOpenRegularFile(const std::string& path, int flags, unsigned mode = 0666);

// The same for reading through stdio ("rb"); nullptr with errno set.
std::FILE* ZqOpenRegularFileStream(const std::string& path);

// The whole file as bytes; false (and no bytes) when it cannot be opened or
// read, or is no regular file (a folder, a named pipe, a device).
bool ZqReadWholeFile(const std::string& path, std::string& bytes);

// Creates a new, uniquely named hidden file beside path (same folder, so a
// rename onto path stays on one file system) and returns its descriptor
// (close-on-exec), or -1; tmpName receives its name. Every such name has the
// form "." + name + ".orvanta-tmp-" + 6 characters, the name shortened (at a
// character boundary) so that the whole never exceeds the 255-byte limit.
int ZqCreateTemporaryBeside(const std::string& path, std::string& tmpName);

// True for a file name made by ZqCreateTemporaryBeside.
bool ZqIsTemporaryFileName(const std::string& name);

// Removes the temporary files of ours that an interrupted save left in
// folder: regular files with such a name, owned by this user and unchanged
// for at least minimumAgeSeconds (so a save in progress elsewhere is left
// alone). Returns how many were removed.
int ZqRemoveStaleTemporaryFiles(const std::string& folder, int minimumAgeSeconds = 60);

// Removes the temporaries ZqCreateTemporaryBeside(path) left, whatever their
// age: for a file nothing else can be saving now (one a start-up repairs).
// Only regular files of this user; a link there is left, never followed.
// Returns how many were removed.
int ZqRemoveTemporariesOf(const std::string& path);

// Renames from to to, but never over an existing entry (errno EEXIST then).
// Where the file system lacks RENAME_NOREPLACE a file is hard-linked and
// unlinked instead, and anything else is renamed after checking the target.
bool ZqRenameNoReplace(const std::string& from, const std::string& to);
