// A user's hotkeys (0x5F, always 159 bytes): user name (20), count (50, at
// most 12), from 51 entries of 9 bytes: server Uid (8), hotkey code (1).
#pragma once

#include <vector>

#include "matrixapp/base/WideName.h"
#include "matrixapp/packets/UidPacket.h"

class DatabaseHotkeys : public UidPacket {
 public:
  static constexpr uint8_t kCommand = 0x5F;
  static constexpr size_t kSize = 159;
  static constexpr size_t kMaxHotkeys = 12;

  // The first `count` pairs of the two lists are sent (at most
  // kMaxHotkeys, which the caller keeps to).
  DatabaseHotkeys(const Uid& destination, const WideName& user, uint16_t count,
                  const std::vector<Uid>& servers, const std::vector<uint32_t>& hotkeys);
  // From `size` (at least 4) received bytes; a count above 12 reads 12.
  DatabaseHotkeys(const uint8_t* bytes, size_t size);

  const WideName& user() const { return user_; }
  const std::vector<Uid>& servers() const { return servers_; }
  const std::vector<uint32_t>& hotkeys() const { return hotkeys_; }

  size_t getSize() const override { return kSize; }
  void byteize(uint8_t* out) const override;
  void print(std::ostream& out, uint32_t mask) const override;

 private:
  static constexpr size_t kUserOffset = 20;
  static constexpr size_t kCountOffset = 50;
  static constexpr size_t kEntriesOffset = 51;
  static constexpr size_t kEntrySize = 9;
  WideName user_;
  std::vector<Uid> servers_;
  std::vector<uint32_t> hotkeys_;
};

// For a sender the change rule admits, sets the user's hotkeys; outside
// commissioning a success on the master or from a station is marked for
// replication. Answered GOT_HOTKEYS or ERROR_HOTKEYS.
class DatabaseHotkeysZor : public DatabaseHotkeys {
 public:
  using DatabaseHotkeys::DatabaseHotkeys;
  int process() override;
};
