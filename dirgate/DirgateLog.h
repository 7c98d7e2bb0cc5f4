// The daemon's debug log: one flushed line per message, "Parent" or "Child"
// by the calling thread, then the thread id and the message. Nothing is
// written unless the debug flag is set. Messages never carry a password.
#pragma once

#include <string>

// Marks the calling thread as the main ("Parent") thread.
void noteMainThread();

void setDebugEnabled(bool on);
bool debugEnabled();

// Opens `hostPath` for appending, owner-only and never through a symbolic
// link, as the log's sink. Returns false (errno set) when it cannot.
bool openDebugLog(const std::string& hostPath);
// Closes the log's sink; later messages are dropped.
void closeDebugLog();

// Writes one line "<Parent|Child> [<thread id>] <message>" when the debug
// flag is set and a log is open. Thread-safe.
void logDebug(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Number of LDAP connections open right now; shown in the log only.
int openConnectionCount();
void addOpenConnections(int delta);
