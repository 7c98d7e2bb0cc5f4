/*
 * Checks the key lookup on texts set directly, with no file read: a hit, a missing key, a value
 * that wraps at 16 bits (70000 - 65536 = 4464) and a key found inside a longer one.
 */
#include "matrixapp/switching/SystemInfoData.h"

#include <gtest/gtest.h>

#include <string>

TEST(SystemInfoData, KeysAndValues) {
  SystemInfoData data;
  struct Case {
    std::string text;
    const char* key;
    uint16_t value;
  } cases[] = {
      {"RAM_SIZE=64\n", "RAM_SIZE", 64},
      {"RAM_SIZE=64\n", "FLASH_SIZE", 0},
      {"IP_PORT_NUM_1=9734\n", "IP_PORT_NUM_1", 9734},
      {"IP_PORT_NUM_1=70000\n", "IP_PORT_NUM_1", 4464},
      {"XLDAP=3\nLDAP=1\n", "LDAP", 3},  // the first occurrence wins
  };
  for (const Case& c : cases) {
    data.setText(c.text);
    EXPECT_EQ(data.retrieveVersion(c.key), c.value) << c.text;
  }
}
