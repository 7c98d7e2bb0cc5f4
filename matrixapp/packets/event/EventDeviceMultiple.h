// Up to five server pods that came or went (0x96, 213 bytes): type (17 "CIP
// ON", 18 "CIP OFF", 28 servers removed from the database), the last-packet
// flag (21) of a list sent in several packets, the entry count (22) and from
// byte 23 the entries, 38 bytes each: name (30) then Uid (8). A received
// count is cut to the entries the packet holds.
#pragma once

#include <vector>

#include "matrixapp/db/CipEntry.h"
#include "matrixapp/packets/event/EventPacket.h"

class EventDeviceMultiple : public EventPacket {
 public:
  static constexpr uint8_t kCommand = 0x96;
  static constexpr size_t kSize = 213;
  static constexpr size_t kMaxEntries = 5;

  // `entries` beyond kMaxEntries are not taken.
  EventDeviceMultiple(const Uid& destination, uint32_t type, bool last,
                      const std::vector<CipEntry>& entries);
  // From `size` (at least 4) received bytes.
  EventDeviceMultiple(const uint8_t* bytes, size_t size);

  bool isLast() const { return last_; }
  const std::vector<CipEntry>& entries() const { return entries_; }

  void byteize(uint8_t* out) const override;
  void print(std::ostream& out, uint32_t mask) const override;

 private:
  static constexpr size_t kLastOffset = 21;
  static constexpr size_t kCountOffset = 22;
  static constexpr size_t kEntriesOffset = 23;
  static constexpr size_t kEntrySize = WideName::kWireSize + Uid::kSize;
  bool last_ = false;
  std::vector<CipEntry> entries_;
};

// Received: a batch of pods a neighbouring switch reaches (CIP ON) or lost
// (CIP OFF), handed to device discovery when it came over a switch link as
// EventDeviceZor takes them. 0 for any other type.
class EventDeviceMultipleZor : public EventDeviceMultiple {
 public:
  using EventDeviceMultiple::EventDeviceMultiple;
  int process() override;
};
