// The directory daemon: detaches, writes its pid file, listens on the
// unit's socket and hands each connection, once it has sent something, to
// an idle one of three workers; each worker reads one 14-line request, runs
// the basic check and the check of the requested mode, replies and closes
// the connection. A connection that sends nothing for 5 s (unit time), or
// stalls inside its request as long, is closed without a reply.
#pragma once

// The whole program; returns its exit status (the accept loop never ends).
int runDaemon(int argc, char** argv);

// Parses the options; -1 to go on, or the exit status when the run ends
// here (help, version, unknown option).
int parseDaemonOptions(int argc, char** argv);

// Serves one accepted connection and closes it; a read that fails (the
// receive time-out) ends it without a reply.
void handleRequest(int fd);
