// Text received from outside (names and settings from links, TCP or pipes)
// as it is written into diagnostics: every byte below 0x20 or above 0x7E
// shows as \xNN, so no received text can move the cursor, recolour or
// clear the console the diagnostics go to, nor start a line of its own.
// Only the shown form changes; what is stored and forwarded keeps its bytes.
//
//   Diag() << "domain " << OutsideText(server.getDomainName());
#pragma once

#include <cstddef>
#include <ostream>
#include <string>

class OutsideText {
 public:
  // Refers to the caller's bytes, which must outlive the streaming.
  explicit OutsideText(const std::string& text) : bytes_(text.data()), size_(text.size()) {}
  OutsideText(const char* bytes, size_t size) : bytes_(bytes), size_(size) {}

  // Writes one received byte: itself when printable ASCII, else \xNN.
  static void put(std::ostream& out, unsigned char byte);

  friend std::ostream& operator<<(std::ostream& out, const OutsideText& text);

 private:
  const char* bytes_;
  size_t size_;
};
