// The directory client: takes the request's fields as long options, sends
// one request to the daemon (starting it when nobody answers), prints the
// result word and returns the result code as the exit status.
#pragma once

#include <string>

#include "dirgate/DirgateProtocol.h"

struct ClientRequest {
  std::string values[REQUEST_FIELD_COUNT];
  bool given[REQUEST_FIELD_COUNT] = {};
  bool debug = false;
};

struct ClientReply {
  int code = DIRGATE_ACCESS_DENIED;
  std::string value;  // the value line as received (code 1 only)
};

// The whole program; returns its exit status.
int runClient(int argc, char** argv);

// Parses the options into `request`. Returns -1 to go on, or the exit
// status when the run ends here (help, version, bad mode, bad option).
// Password values are overwritten in argv once copied, so they do not stay
// visible in the process listing.
int parseClientOptions(int argc, char** argv, ClientRequest& request);

// The first missing required option's debug line, or nullptr.
const char* missingRequiredOption(const ClientRequest& request);

// A connected Unix stream socket to `hostPath`, or -1. A path that is not a
// socket (a symbolic link, a plain file) is never connected through.
int connectServer(const std::string& hostPath, bool debug);

// Removes the socket file, starts the daemon from the folder of the
// programs ("/usr/bin/dirgated", with -d when `debug`) and waits for its
// socket to appear, at most until the seconds count of the (unit) clock has
// advanced by two.
void startServer(bool debug);

// Writes the request's 14 lines on the connected socket `fd` and reads the
// reply. Returns false (reply untouched) when a stream, write, flush or
// shutdown fails; closes `fd` in every case.
bool exchangeRequest(int fd, const ClientRequest& request, ClientReply& reply);
