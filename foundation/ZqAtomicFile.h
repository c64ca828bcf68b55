#pragma once

#include <string>

// Replaces the file at path with bytes: the bytes go to a new temporary file in
// the same folder, which is then renamed over the original. On failure the
// original is untouched, the temporary file is removed, false comes back and
// errno (and error, when given, as a sentence) says why.
// A symbolic link at path is replaced, never followed: anyone who can write
// to a media folder could otherwise choose which of the user's files a save
// overwrites or creates. With followLinks (only for the user's own settings
// folder, where people link to files they keep elsewhere) the link is kept
// and the file it points to is replaced, in that file's own folder. An
// existing file without write permission is not replaced (EACCES, or what
// access(2) says, EROFS on a read-only file system).
bool ZQ_WriteFileAtomic(const std::string& path, const std::string& bytes, std::string* error = nullptr,
                        bool followLinks = false);

// Removes the temporary files that interrupted saves left in the folder of
// file and, when file is a link, in the folder of the file it names (see
// ZqRemoveStaleTemporaryFiles). Called once at start-up.
void ZQ_RemoveStaleSaveFiles(const std::string& file);

// The file a path finally names: symbolic links followed, a relative link
// taken from the link's folder. A path that is no link, or a dangling link's
// missing target, comes back as the path to create. False (errno ELOOP) for a
// loop of links.
bool ZqFollowLinks(const std::string& path, std::string& target);
