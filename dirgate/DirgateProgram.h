// What the client and the daemon program share besides the protocol.
#pragma once

#include <cstdio>
#include <string>

// The last path component of argv[0] (all of it when it has no "/").
std::string programName(const char* argv0);

// Writes the usage text to standard error: the common options -h, -d and
// -v, then `moreOptions` (lines of their own) and a blank line.
void printUsage(const char* argv0, const char* moreOptions);

// A stdio stream on a duplicate of `fd`, so each stream closes its own
// descriptor; nullptr (errno set) on failure.
FILE* openStream(int fd, const char* mode);

// Opens (creating when missing) the file at `hostPath` with `flags` added,
// owner-only and never through a symbolic link; a file left by an earlier
// run keeps no wider rights. The descriptor, or -1 (errno set).
int openPrivateFile(const std::string& hostPath, int flags);

// A Unix stream socket listening at `hostPath`, or -1 (errno set). It is
// bound and listening under a temporary name first and then moved to its
// path, so a client never finds it there before it listens.
int openListeningSocket(const std::string& hostPath);
