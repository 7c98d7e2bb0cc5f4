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
