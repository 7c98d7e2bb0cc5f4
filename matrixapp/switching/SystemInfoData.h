// Reader of "/etc/SysInfo.txt", the unit's memory sizes, versions, identity
// schema and IP ports, into the 22-byte SystemInfoRecord.
#pragma once

#include <cstdint>
#include <string>

// Byte offsets of the record; numbers are the low 8 bits of the file's value
// except the two IP ports, which are 16-bit big-endian.
struct SystemInfoRecord {
  enum : unsigned {
    FLASH_SIZE = 0,
    RAM_SIZE = 1,
    FLASH_SCALE = 2,
    RAM_SCALE = 3,
    APP_MAJOR = 4,
    APP_MINOR = 5,
    APP_DEVELOPMENT = 6,
    APP_BUILD = 7,
    BOOT_MAJOR = 8,
    BOOT_MINOR = 9,
    BOOT_DEVELOPMENT = 10,
    BOOT_BUILD = 11,
    IDENTITY_SCHEMA_CODE = 12,
    NUMBER_IP_PORTS = 13,
    IP_PORT_NUM_1 = 14,
    IP_PORT_NUM_2 = 16,
    LDAP = 18,
    SNMP = 19,
    USABILITY_FEATURES = 20,
    MULTIMEDIA_FEATURES = 21,
    SIZE = 22,
  };
  uint8_t bytes[SIZE] = {};
};

class SystemInfoData {
 public:
  // The reader main() installed.
  static SystemInfoData& instance();
  static SystemInfoData* install(SystemInfoData* object);

  // Reads at most the first 1000 bytes of the file and fills the record.
  // Returns 1, or 0 (record untouched) when the file cannot be opened or read.
  int readSystemInformation(SystemInfoRecord& record);

  // The decimal value after the first occurrence of key in the text last
  // read (key, one separator character, digits up to a line feed), in 16-bit
  // arithmetic; 0 when the key is missing.
  uint16_t retrieveVersion(const char* key) const;

  // For tests: use this text as if it had been read from the file.
  void setText(const std::string& text) { text_ = text; }

 private:
  void fillRecord(SystemInfoRecord& record) const;
  std::string text_;
};
