// The local protocol between the directory client and daemon: one Unix
// stream connection carries one request of 14 text lines and one reply
// (a result-code line, and for code 1 a value line). The result codes end as
// the client's exit status, which the main application's login code reads.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

// Result of a directory check; the value is the client's exit status.
enum DirgateResult : int {
  DIRGATE_ACCEPTED = 0,
  DIRGATE_ACCEPTED_SPECIAL = 1,    // the special attribute's value follows
  DIRGATE_INVALID_USERNAME = 2,    // reserved
  DIRGATE_INVALID_PASSWORD = 3,    // reserved
  DIRGATE_INVALID_ATTRIBUTES = 4,  // reserved
  DIRGATE_INVALID_MODE = 5,
  DIRGATE_INVALID_APPLIANCE = 6,
  DIRGATE_INVALID_TARGET = 7,
  DIRGATE_ACCESS_DENIED = 8,
  DIRGATE_QUERY_FAILED = 9,
};

// The word the client prints for a result code; "" outside 0..9.
const char* resultWord(int code);

// The request lines in their fixed order.
enum RequestField : int {
  FIELD_MODE = 0,
  FIELD_USER,
  FIELD_PASS,
  FIELD_APPID,
  FIELD_TARGETID,
  FIELD_URI,
  FIELD_SEARCHDN,
  FIELD_SEARCHPASS,
  FIELD_BASE,
  FIELD_UIDMASK,
  FIELD_ATTRMASK,
  FIELD_APPMASK,
  FIELD_TARGETMASK,
  FIELD_ROATTR,
  REQUEST_FIELD_COUNT,
};

// Unit paths of the service.
extern const char* const kDirgateSocketPath;  // "/tmp/dirgate.sock"
extern const char* const kDirgatePidPath;     // "/tmp/dirgate.pid"
extern const char* const kDirgateDebugPath;   // "/tmp/dirgate.debug"
extern const char* const kDirgateVersion;     // "2.0.0"

// The three mode words, compared exactly.
extern const char* const kModeBasic;
extern const char* const kModeAttribute;
extern const char* const kModeGroup;
bool isModeWord(const std::string& mode);

// Longest value kept from a request line; the rest of the line is dropped.
constexpr size_t kRequestLineMax = 511;
// Longest special-attribute value sent on the reply's second line.
constexpr size_t kReplyValueMax = 1023;

// Reads one request line from `in`: bytes up to the line feed, dropping
// 0x00, 0x01 and 0x11; at most kRequestLineMax bytes are kept and the rest of
// the line is discarded. End of input ends the line (so lines not yet read
// come back empty). Nothing else is changed (a carriage return stays).
std::string readRequestLine(FILE* in);
