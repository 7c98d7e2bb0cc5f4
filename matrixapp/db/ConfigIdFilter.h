// Puts the unit's configuration-ID tag in front of outgoing UDP payloads and
// checks and strips it on incoming datagrams, so clusters sharing a network
// only hear their own members. The configuration ID is read from the EEPROM
// on every use, so a new ID set from the console menu applies at once.
// Safe to use from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "matrixapp/db/ConfigId.h"

class ConfigIdFilter {
 public:
  // The filter main() installed.
  static ConfigIdFilter& instance();
  static ConfigIdFilter* install(ConfigIdFilter* object);
  // Starts with the tag of ID 00 00 00; each use refreshes it.
  ConfigIdFilter() = default;
  ConfigIdFilter(const ConfigIdFilter&) = delete;
  ConfigIdFilter& operator=(const ConfigIdFilter&) = delete;

  // Rebuilds the current tag from the EEPROM. False when the EEPROM could
  // not be read; the previous tag is kept then.
  bool getConfigId();
  // Refreshes as getConfigId() and copies the current tag to `id`.
  void getCurrentConfigId(ConfigId& id);

  // Writes the fresh tag and then the `count` payload bytes to `buffer`
  // (which holds count + 8 bytes) and adds 8 to `count`. False, with
  // nothing written, when count + 8 would not fit in 16 bits.
  bool addConfigId(uint16_t& count, const uint8_t* payload, uint8_t* buffer);
  // Drops the tag: moves bytes 8..count-1 to the front and subtracts 8.
  // Fewer than 8 bytes: false, buffer and count unchanged.
  bool removeConfigId(int32_t& count, uint8_t* buffer);
  // Whether the datagram of `count` bytes begins with the current tag; a
  // datagram shorter than the tag never matches.
  bool matchesConfigId(const uint8_t* buffer, size_t count);

 private:
  // The current tag, refreshed from the EEPROM.
  ConfigId refresh();

  std::mutex mutex_;
  ConfigId current_;
};
