#pragma once

#include <string>

// Renaming, moving, copying and trashing single files. None of them ever
// replaces an existing file silently.

// Renames or moves a file; fails when the target name is taken. Across file
// systems the file is copied and the original removed.
bool ZQ_RenameFile(const std::string& from, const std::string& to);

// Renames to the first free numbered variant of to (name001.ext, ...); to
// receives the name used. False when no name is free or the rename fails.
bool ZQ_RenameFileToUnusedName(const std::string& from, std::string& to);

// Moves a file into a folder (created when missing). A file of the same name
// there is kept: the moved file takes the first free numbered name instead.
// Moving a file onto itself, through whatever path, does nothing and gives
// false. movedTo, when given, receives the new path.
bool ZQ_MoveFileToFolder(const std::string& file, const std::string& folder, std::string* movedTo = nullptr);

// Copies a file; with failIfExists an existing target is left alone.
bool ZQ_CopyFileAnsi(const std::string& from, const std::string& to, bool failIfExists);

// toRecycleBin: moves the file to the desktop trash and fails when no trash
// can be used; otherwise deletes it. A path that names no file gives true.
// trashedTo, when given, receives where in the trash the file went.
bool ZQ_RecycleFile(const std::string& path, bool toRecycleBin, std::string* trashedTo = nullptr);
