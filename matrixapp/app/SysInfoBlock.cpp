/*
 * Lays out the unit's system information as a chain of blocks, each starting with the number of
 * bytes that follow and a type code. build() writes the chain once and remembers where the own and
 * master addresses stand, so that fillLocalIpAddress() and setMasterAddress() can later patch
 * those bytes in place. Both therefore need build() to have run first.
 */
#include "matrixapp/app/SysInfoBlock.h"

#include <cstring>

#include "matrixapp/base/Debug.h"
#include "matrixapp/db/Capabilities.h"
#include "matrixapp/net/IpAddr.h"
#include "matrixapp/switching/SystemInfoData.h"

namespace {

constexpr int kSixteenStationUnit = 16;

// The four 4-bit digits of a 16-bit revision, one a byte, most significant first.
void putDigits(uint8_t* out, uint32_t revision) {
  // The shift runs 12, 8, 4, 0, so 0x1234 becomes the bytes 1, 2, 3, 4.
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>((revision >> (12 - 4 * i)) & 0xF);
}

}  // namespace

void SysInfoBlock::build(const platform::DeviceInfo& deviceInfo, bool fourPortUnit,
                         const Uid& uid) {
  SystemInfoRecord record;
  SystemInfoData::instance().readSystemInformation(record);
  const uint8_t* r = record.bytes;
  uint8_t* b = bytes_;
  // A rebuild also zeroes the master address, which stays 0 until setMasterAddress() is called
  // again.
  std::memset(b, 0, sizeof bytes_);
  const bool sixteenPorts =
      static_cast<int>(deviceInfo.kivSidePorts & 0xFFFF) == kSixteenStationUnit;
  // Counts the blocks put below and must change with them: hardware, firmware, three subsystems,
  // identity and capabilities make 7. The 16-port extension adds one, and a four-port unit leaves
  // out subsystem 2.
  const uint8_t blockCount = sixteenPorts ? 8 : fourPortUnit ? 6 : 7;
  const uint8_t hardware[] = {11,
                              2,
                              15,
                              0,
                              uint8_t(deviceInfo.kivSidePorts),
                              uint8_t(deviceInfo.cipSidePorts),
                              r[SystemInfoRecord::FLASH_SIZE],
                              r[SystemInfoRecord::RAM_SIZE],
                              uint8_t(deviceInfo.boardRevisions & 127),
                              blockCount,
                              r[SystemInfoRecord::FLASH_SCALE],
                              r[SystemInfoRecord::RAM_SCALE]};
  size_t at = 0;
  auto put = [&](const uint8_t* bytes, size_t n) {
    std::memcpy(b + at, bytes, n);
    at += n;
  };
  put(hardware, sizeof hardware);
  const uint8_t firmwareHead[] = {9, 3};
  put(firmwareHead, 2);
  put(&r[SystemInfoRecord::APP_MAJOR], 4);
  put(&r[SystemInfoRecord::BOOT_MAJOR], 4);
  auto subsystem = [&](uint8_t number, uint32_t revision) {
    const uint8_t head[] = {7, 5, 1, number};
    put(head, 4);
    putDigits(b + at, revision);
    at += 4;
  };
  subsystem(1, deviceInfo.syncMuxFpgaRevision);
  if (!fourPortUnit) subsystem(2, deviceInfo.dataLinkFpgaRevision);
  subsystem(3, deviceInfo.dataMuxFpgaRevision);
  const uint8_t identityHead[] = {33, 6};
  put(identityHead, 2);
  uid.toBytes(b + at);
  at += 8;
  b[at++] = r[SystemInfoRecord::IDENTITY_SCHEMA_CODE];
  b[at++] = r[SystemInfoRecord::NUMBER_IP_PORTS];
  IpAddr::instance().retrieveEthernetAddress(b + at);
  at += 6;
  // With three subsystems this is 12 + 10 + 24 + 18 = 64, and the master address follows at 72; a
  // four-port unit has both 8 bytes earlier.
  ipAddressOffset_ = at;
  at += 8;
  masterAddressOffset_ = at;
  at += 4;
  put(&r[SystemInfoRecord::IP_PORT_NUM_1], 4);
  // Must come after ipAddressOffset_ is set, as the address is written through it.
  fillLocalIpAddress();
  if (sixteenPorts) {
    const uint8_t extension[] = {3, 10, 1, uint8_t((deviceInfo.boardRevisions >> 16) & 127)};
    put(extension, 4);
  }
  uint32_t caps =
      (r[SystemInfoRecord::LDAP] ? uint32_t{CAP_LDAP} : 0u) |
      (r[SystemInfoRecord::USABILITY_FEATURES] ? uint32_t{CAP_USABILITY_FEATURES} : 0u) |
      (r[SystemInfoRecord::MULTIMEDIA_FEATURES] ? uint32_t{CAP_MULTIMEDIA_FEATURES} : 0u);
  const uint8_t capabilities[] = {
      5, 11, uint8_t(caps >> 24), uint8_t(caps >> 16), uint8_t(caps >> 8), uint8_t(caps)};
  put(capabilities, sizeof capabilities);
  length_ = at;
}

void SysInfoBlock::fillLocalIpAddress() {
  uint8_t address[4];
  if (!IpAddr::instance().retrieveIpAddress(address)) {
    DIAG_IF(CRITICAL_ERRORS) << "Unable to determine local Ip Address";
    // The fields keep what they held: zeros right after build(), else the last address found.
    return;
  }
  std::memcpy(bytes_ + ipAddressOffset_, address, 4);
  std::memcpy(bytes_ + ipAddressOffset_ + 4, address, 4);
}

void SysInfoBlock::setMasterAddress(uint32_t address) {
  uint8_t* out = bytes_ + masterAddressOffset_;
  out[0] = static_cast<uint8_t>(address >> 24);
  out[1] = static_cast<uint8_t>(address >> 16);
  out[2] = static_cast<uint8_t>(address >> 8);
  out[3] = static_cast<uint8_t>(address);
}
