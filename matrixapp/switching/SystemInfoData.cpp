/*
 * Loads a text file of keys and decimal values and packs the values into the fixed byte layout of
 * a SystemInfoRecord. readSystemInformation reads the file into text_, then fillRecord looks up
 * each key there through retrieveVersion. The text must therefore be loaded before the record is
 * filled. A failed open or read returns 0 and leaves both text_ and the record untouched.
 */
#include "matrixapp/switching/SystemInfoData.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "matrixapp/base/Debug.h"
#include "matrixapp/base/Installed.h"
#include "platform/Env.h"

namespace {

const char* const kSysInfoPath = "/etc/SysInfo.txt";
// Text past this limit is not read; a value cut off by it loses its newline and so reads as 0.
constexpr size_t kMaxFileBytes = 1000;

// The keys in record order; the three configuration-ID keys follow in the
// file's key list but nothing looks them up.
const char* const kKeys[] = {
    "FLASH_SIZE",
    "RAM_SIZE",
    "FLASH_SCALE",
    "RAM_SCALE",
    "APPLICATION_MAJOR_VERSION",
    "APPLICATION_MINOR_VERSION",
    "APPLICATION_DEVELOPMENT_VERSION",
    "APPLICATION_BUILD_RELEASE_VERSION",
    "BOOT_MAJOR_VERSION",
    "BOOT_MINOR_VERSION",
    "BOOT_DEVELOPMENT_VERSION",
    "BOOT_BUILD_RELEASE_VERSION",
    "IDENTITY_SCHEMA_CODE",
    "NUMBER_IP_PORTS",
};

// The high byte goes first whatever the host's byte order: 443 (0x01BB) is stored as 0x01, 0xBB.
void putBigEndian16(uint8_t* out, uint16_t value) {
  out[0] = static_cast<uint8_t>(value >> 8);
  out[1] = static_cast<uint8_t>(value);
}

}  // namespace

SystemInfoData& SystemInfoData::instance() {
  return Installed<SystemInfoData>::getOrDie("SystemInfoData");
}

SystemInfoData* SystemInfoData::install(SystemInfoData* object) {
  return Installed<SystemInfoData>::exchange(object);
}

int SystemInfoData::readSystemInformation(SystemInfoRecord& record) {
  platform::Env& env = platform::env();
  int fd = env.open(kSysInfoPath, O_RDONLY);
  if (fd < 0) {
    DIAG_IF(CRITICAL_ERRORS) << "SystemInfoData::readSystemInformation() - open failed on "
                             << kSysInfoPath;
    return 0;
  }
  DIAG_IF(INITIALIZATION) << "SystemInfoData::readSystemInformation() - open " << kSysInfoPath
                          << " ok";
  char buffer[kMaxFileBytes];
  ssize_t n = env.read(fd, buffer, sizeof buffer);
  if (n < 0) {
    // Saved at once, because the calls below may change errno before it is printed.
    int err = errno;
    if (Debug::on(CRITICAL_ERRORS))
      std::fprintf(stderr, "%s: %s\n",
                   "SystemInfoData::readSystemInformation - Unable to read from SysInfo.txt",
                   std::strerror(err));
    env.close(fd);
    return 0;
  }
  // An empty file gives an empty text_, so the lookups yield 0 and the call still returns 1.
  text_.assign(buffer, static_cast<size_t>(n));
  fillRecord(record);
  env.close(fd);
  return 1;
}

void SystemInfoData::fillRecord(SystemInfoRecord& record) const {
  unsigned i = 0;
  // A key's position in kKeys is its byte index in the record, so reordering the list moves the
  // fields. Values are cut to 8 bits: 300 is stored as 44.
  for (const char* key : kKeys) record.bytes[i++] = static_cast<uint8_t>(retrieveVersion(key));
  putBigEndian16(&record.bytes[SystemInfoRecord::IP_PORT_NUM_1], retrieveVersion("IP_PORT_NUM_1"));
  putBigEndian16(&record.bytes[SystemInfoRecord::IP_PORT_NUM_2], retrieveVersion("IP_PORT_NUM_2"));
  record.bytes[SystemInfoRecord::LDAP] = static_cast<uint8_t>(retrieveVersion("LDAP"));
  record.bytes[SystemInfoRecord::SNMP] = static_cast<uint8_t>(retrieveVersion("SNMP"));
  record.bytes[SystemInfoRecord::USABILITY_FEATURES] =
      static_cast<uint8_t>(retrieveVersion("USABILITY_FEATURES"));
  record.bytes[SystemInfoRecord::MULTIMEDIA_FEATURES] =
      static_cast<uint8_t>(retrieveVersion("MULTIMEDIA_FEATURES"));
}

// Takes the first place the key's text occurs, even inside a longer word, so that text must not
// appear earlier in the file. For "RAM_SIZE=64" at offset 0, begin is 9, end is 11 and the loop
// gives 6, then 64. A result of 0 can also mean a missing key or a last line without a newline.
uint16_t SystemInfoData::retrieveVersion(const char* key) const {
  size_t at = text_.find(key);
  if (at == std::string::npos) {
    DIAG_IF(CRITICAL_ERRORS)
        << " SystemInfoData::retrieveVersion() - Unable to find search string: " << key;
    return 0;
  }
  size_t begin = at + std::strlen(key) + 1;  // the key and its one separator
  size_t end = text_.find('\n', begin);
  if (begin >= text_.size() || end == std::string::npos) return 0;
  uint16_t value = 0;
  for (size_t i = begin; i < end; ++i) {
    uint8_t digit = static_cast<uint8_t>(text_[i] - '0');
    value = static_cast<uint16_t>(value * 10 + digit);
  }
  return value;
}
