// The bytes of a library String as a std::string, for the platform calls
// that take one (interface names, argument vectors).
#pragma once

#include <string>

#include "lib/lang/String.h"

inline std::string textBytes(const classlib::String& text) {
  std::string bytes;
  bytes.reserve(static_cast<size_t>(text.length()));
  for (int i = 0; i < text.length(); ++i) bytes += text.charAt(i);
  return bytes;
}
