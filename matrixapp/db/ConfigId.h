// The configuration-ID tag that heads every UDP datagram of a cluster:
//   01 00 00 c1 c2 c3 AA A0
// where c1..c3 are the cluster's three configuration-ID bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>

class ConfigId {
 public:
  static constexpr size_t kSize = 8;

  // The tag of configuration ID 00 00 00.
  ConfigId() : ConfigId(0, 0, 0) {}
  ConfigId(uint8_t c1, uint8_t c2, uint8_t c3);

  // Takes the eight bytes of a wire form as they are. `bytes` holds kSize.
  static ConfigId fromBytes(const uint8_t* bytes);
  // Writes the kSize-byte wire form.
  void toBytes(uint8_t* out) const;

  bool operator==(const ConfigId& other) const;
  bool operator!=(const ConfigId& other) const { return !(*this == other); }

 private:
  uint8_t fields_[kSize];
};

// "[0x01:0x00:0x00:0A1B2C:0xAA:0xA0]"; leaves the stream in decimal.
std::ostream& operator<<(std::ostream& out, const ConfigId& id);
