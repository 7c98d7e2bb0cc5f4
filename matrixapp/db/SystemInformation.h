// One unit's system-information block list: the parsed values and a copy of
// the raw list. A value type; copies own their own list.
//
// A list is a sequence of blocks [length][type][body], the length counting
// the type byte and body. The first block is the hardware block; its block
// count says how many blocks form the list. Numbers are big-endian.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "matrixapp/base/Uid.h"

class SystemInformation {
 public:
  enum BlockType : uint8_t {
    HARDWARE = 2,
    FIRMWARE = 3,
    SUBSYSTEM = 5,
    IDENTITY = 6,
    EXTENSION_BOARD = 10,
    SOFTWARE_CAPABILITIES = 11,
  };

  SystemInformation() = default;

  void clear();

  // Parses a block list of at most `available` bytes. Returns the list's
  // length and keeps a copy of exactly that many bytes, or returns -1 and
  // leaves the record cleared (with a diagnostic and a dump of the input).
  int32_t read(const uint8_t* bytes, int32_t available);

  const std::vector<uint8_t>& rawList() const { return raw_; }
  uint32_t listLength() const { return static_cast<uint32_t>(raw_.size()); }
  const Uid& identity() const { return identity_; }
  uint32_t blockCount() const { return blockCount_; }
  uint32_t capabilities() const { return capabilities_; }
  uint32_t applicationVersion() const { return applicationVersion_; }
  uint32_t bootVersion() const { return bootVersion_; }
  uint32_t userSide() const { return userSide_; }
  uint32_t serverSide() const { return serverSide_; }
  uint8_t board() const { return board_; }
  const std::vector<uint32_t>& subsystemVersions() const { return subsystemVersions_; }

 private:
  // Parse cursor over the input; every read past the end sets the error.
  struct Cursor {
    const uint8_t* at;
    int32_t remaining;
    bool error;
    uint8_t readByte();
    uint32_t readLong();
    void skip(int32_t count);
  };

  void parseHardwareInformation(Cursor& c, uint32_t& length);
  void parseFirmware(Cursor& c, uint8_t blockLength, uint32_t& length);
  void parseSubsystem(Cursor& c, uint8_t blockLength, uint32_t& length);
  void parseIdentity(Cursor& c, uint8_t blockLength, uint32_t& length);
  void parseSoftwareCapabilities(Cursor& c, uint8_t blockLength, uint32_t& length);
  void parseBlock(Cursor& c, uint32_t& length);

  std::vector<uint8_t> raw_;
  Uid identity_;
  uint32_t blockCount_ = 0;
  uint32_t capabilities_ = 0;
  uint32_t applicationVersion_ = 0;
  uint32_t bootVersion_ = 0;
  uint32_t userSide_ = 0;
  uint32_t serverSide_ = 0;
  uint8_t board_ = 0;
  std::vector<uint32_t> subsystemVersions_;
};

// "\nuserSide[n] serverSide[n] board[A] \napp[a.b.c.d] boot[a.b.c.d]
// subSystem1[a.b.c.d]  Capabilities:[..]\n"
std::ostream& operator<<(std::ostream& out, const SystemInformation& info);
