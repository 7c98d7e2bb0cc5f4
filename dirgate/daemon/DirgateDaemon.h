// The directory daemon: detaches, writes its pid file, listens on the
// unit's socket and hands connections in rotation to three workers; each
// worker reads one 14-line request, runs the basic check and the check of
// the requested mode, replies and closes the connection.
#pragma once

// The whole program; returns its exit status (the accept loop never ends).
int runDaemon(int argc, char** argv);

// Parses the options; -1 to go on, or the exit status when the run ends
// here (help, version, unknown option).
int parseDaemonOptions(int argc, char** argv);

// Serves one accepted connection and closes it.
void handleRequest(int fd);
