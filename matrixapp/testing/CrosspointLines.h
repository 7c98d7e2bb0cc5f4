// Test helper: one user-station input as the simulated crosspoint shows it
// in var/state/crosspoint, "<station port> <server port or 0> <settings>"
// ("3 133 7"); "" when the file has no line for it.
#pragma once

#include <string>

#include "platform/TestUnit.h"

inline std::string crosspointLine(const platform::TestUnit& unit, int kivPort) {
  const std::string state = unit.readFile("var/state/crosspoint");
  const std::string prefix = std::to_string(kivPort) + " ";
  size_t at = state.compare(0, prefix.size(), prefix) == 0 ? 0 : state.find("\n" + prefix);
  if (at == std::string::npos) return "";
  if (at != 0) ++at;
  return state.substr(at, state.find('\n', at) - at);
}
