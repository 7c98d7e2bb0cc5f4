/*
 * Holds the constants, result words and line reader that both ends of the local protocol rely on.
 */
#include "dirgate/DirgateProtocol.h"

const char* const kDirgateSocketPath = "/tmp/dirgate.sock";
const char* const kDirgatePidPath = "/tmp/dirgate.pid";
const char* const kDirgateDebugPath = "/tmp/dirgate.debug";
const char* const kDirgateVersion = "2.0.0";

const char* const kModeBasic = "BASIC";
const char* const kModeAttribute = "ATTRIBUTE";
const char* const kModeGroup = "GROUP";

namespace {

// Indexed by result code, so the order must follow DirgateResult.
const char* const kResultWords[] = {
    "ACCEPTED",           "ACCEPTED (SPECIAL)", "INVALID USERNAME",  "INVALID PASSWORD",
    "INVALID ATTRIBUTES", "INVALID MODE",       "INVALID APPLIANCE", "INVALID TARGET",
    "ACCESS_DENIED",      "QUERY FAILED",
};

bool isDroppedByte(int c) { return c == 0x00 || c == 0x01 || c == 0x11; }

}  // namespace

const char* resultWord(int code) {
  if (code < 0 || code > DIRGATE_QUERY_FAILED) return "";
  return kResultWords[code];
}

bool isModeWord(const std::string& mode) {
  return mode == kModeBasic || mode == kModeAttribute || mode == kModeGroup;
}

std::string readRequestLine(FILE* in) {
  std::string line;
  // A line that is too long is still read up to its line feed, otherwise its tail would be taken
  // for the next field. `c` is an int so that EOF stays distinct from every byte value.
  for (int c = getc(in); c != EOF && c != '\n'; c = getc(in)) {
    if (isDroppedByte(c) || line.size() >= kRequestLineMax) continue;
    line.push_back(static_cast<char>(c));
  }
  return line;
}
