#pragma once

#include <string>
#include <string_view>

// Replaces the file at `path` with `content` so that the path always holds
// either its old content or all of the new one, whatever happens meanwhile
// (a crash, a kill, a full disk): the text goes to a hidden temporary file in
// the same directory, is flushed to disk and renamed over `path`; then the
// directory is synced. The new file takes over the permission bits of the
// file it replaces (and its owner and group where the process may set them);
// a file that did not exist yet gets 0666 reduced by the file-creation mask.
// Returns an empty string on success; otherwise a description of what failed,
// the old file is untouched and no temporary file is left behind.
std::string ReplaceFileAtomically(const std::string& path, std::string_view content);

// The same for a configuration file that may be a symbolic link (kept with
// other configuration elsewhere): the file it points to is replaced, so the
// link stays.
std::string ReplaceFileThroughLink(const std::string& path, std::string_view content);

// The same for a file of secrets: the new file is 0600 from its creation,
// whatever the old one's bits were, and it replaces only a regular file (or
// nothing): a symbolic link, a FIFO or any other name there is refused and
// left as it is.
std::string ReplacePrivateFileAtomically(const std::string& path, std::string_view content);

// The directory part of `path`: "." for a bare name, "/" for the root.
std::string DirectoryOfPath(const std::string& path);
