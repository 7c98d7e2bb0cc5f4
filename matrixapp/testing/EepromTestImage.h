// Tests only: direct access to a simulated unit's EEPROM image, to seed it
// and to check what the program left in it, byte for byte.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "platform/TestUnit.h"

class EepromTestImage {
 public:
  explicit EepromTestImage(const platform::TestUnit& unit) : path_(unit.file("dev/i2c1a")) {}

  std::vector<uint8_t> bytes(int offset, size_t count) const {
    std::vector<uint8_t> out(count);
    std::ifstream in(path_, std::ios::binary);
    in.seekg(offset);
    in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(count));
    return out;
  }
  uint8_t at(int offset) const { return bytes(offset, 1)[0]; }
  std::vector<uint8_t> all() const { return bytes(0, 2048); }

  void poke(int offset, const std::vector<uint8_t>& value) const {
    std::fstream io(path_, std::ios::binary | std::ios::in | std::ios::out);
    io.seekp(offset);
    io.write(reinterpret_cast<const char*>(value.data()),
             static_cast<std::streamsize>(value.size()));
  }

 private:
  std::string path_;
};
