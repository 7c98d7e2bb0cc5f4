// The device-type table of this build: every row found by its code with
// its name, nothing else found, and the rows only the menu build has.
#include "lib/id/DeviceTypeIdentifier.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/lang/Build.h"
#include "lib/testsupport/ThrowsExactly.h"

namespace classlib {
namespace device_type_identifier_test {
namespace {

using testsupport::bytesOf;
using testsupport::throwsExactly;

// A code the table must hold and the exact text expected for it. The name is a std::string so that
// it can be joined to the class name and compared with what bytesOf() gives.
struct Row {
  int code;
  std::string name;
};

// Builds the list on the first call and returns the same vector afterwards, so the tests can hold
// references into it. The 23 rows shared by both builds come first and the rows of this build are
// appended.
const std::vector<Row>& expectedRows() {
  static const std::vector<Row> rows = [] {
    std::vector<Row> common = {
        {0x1010, "Server pod, single port, PS2"},
        {0x1011, "Server pod, single port, Sun"},
        {0x1012, "Server pod, single port, USB"},
        {0x1013, "Server pod, single port, serial"},
        {0x1014, "Server pod, dual port, PS2"},
        {0x1015, "Server pod, dual port, Sun"},
        {0x1016, "Server pod, dual port, USB"},
        {0x1017, "Server pod, dual port, serial"},
        {0x2020, "Switch 64x16"},
        {0x2021, "Switch 32x8"},
        {0x3040, "Expansion module, 4 port"},
        {0x3041, "Expansion module, single port"},
        {0x4040, "User station, 4 port"},
        {0x4041, "User station, single port"},
        {0x4042, "User station, single & local port"},
        {0x4043, "User station, dual port"},
        {0x5000, "RCM"},
        {0x6000, "LOG"},
        {0x7000, "RUR"},
        {0x8010, "Remote pod, single port, PS2"},
        {0x8011, "Remote pod, single port, Sun"},
        {0x8012, "Remote pod, single port, USB"},
        {0x8013, "Remote pod, single port, serial"},
    };
    // 0x4044 exists in both builds under different names, so it belongs here and not in the common
    // rows. The menu build adds 7 rows (23 + 7 = 30), the other build 1 (23 + 1 = 24). Names are
    // compared in full, so the trailing space of 0x4047 counts.
    const std::vector<Row> own = kMenuBuild
                                     ? std::vector<Row>{{0x2022, "Switch 42x4"},
                                                        {0x2023, "Switch 16x4"},
                                                        {0x4044, "User station B, dual port"},
                                                        {0x4045, "User station B, long reach"},
                                                        {0x4046, "User station B, single"},
                                                        {0x4047, "User station B, dual "},
                                                        {0x4048, "User station, variant 9"}}
                                     : std::vector<Row>{{0x4044, "Desk station, dual port"}};
    common.insert(common.end(), own.begin(), own.end());
    return common;
  }();
  return rows;
}

TEST(DeviceTypeIdentifier, EveryRowOfThisBuildIsFoundWithItsName) {
  for (const Row& row : expectedRows()) {
    const DeviceTypeIdentifier& entry = DeviceTypeIdentifier::getType(row.code);
    // Two lookups must give one address: getType() hands out a reference into the table, not a
    // fresh object per call.
    EXPECT_EQ(&DeviceTypeIdentifier::getType(row.code), &entry) << "the table's own entry";
    EXPECT_EQ(entry.hashCode(), row.code);
    EXPECT_EQ(bytesOf(entry.toString()), "DeviceTypeIdentifier [" + row.name + "]");
    EXPECT_EQ(bytesOf(DeviceTypeIdentifier::nameOf(row.code)), row.name);
  }
  int known = 0;
  // The loop above would not notice a surplus row, so this sweep asks for all 65536 sixteen-bit
  // codes and counts the hits.
  for (int code = 0; code <= 0xFFFF; ++code) known += DeviceTypeIdentifier::isValid(code) ? 1 : 0;
  EXPECT_EQ(known, kMenuBuild ? 30 : 24);
  // Ties the literal count to the list above, so a row added to one without the other fails here.
  EXPECT_EQ(expectedRows().size(), static_cast<size_t>(known));
}

TEST(DeviceTypeIdentifier, UnknownCodesAreInvalid) {
  // 0x100F and 0x8014 lie one below the first row (0x1010) and one above the last (0x8013), the
  // two ends of the binary search. -1 and 0x10000 lie just outside the range swept in the test
  // above.
  for (const int code : {0, 0x100F, 0x8014, 0xFFFF, -1, 0x10000}) {
    EXPECT_FALSE(DeviceTypeIdentifier::isValid(code)) << code;
    EXPECT_EQ(bytesOf(DeviceTypeIdentifier::nameOf(code)), "invalid");
    EXPECT_TRUE(throwsExactly<IoException>([&] { DeviceTypeIdentifier::getType(code); },
                                           "DeviceTypeIdentifier::getType"));
  }
  // 0x2022 is a row of the menu build, so here it must be refused like a wholly unknown code.
  if (kAppBuild) {
    EXPECT_TRUE(throwsExactly<IoException>([] { DeviceTypeIdentifier::getType(0x2022); },
                                           "DeviceTypeIdentifier::getType"));
  }
}

}  // namespace
}  // namespace device_type_identifier_test
}  // namespace classlib
