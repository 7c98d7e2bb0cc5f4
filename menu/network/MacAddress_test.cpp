// MacAddress: the colon notation and its refusals, bytes read from a
// stream, equality, hash and interface names.
#include "menu/network/MacAddress.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "lib/io/ByteArrayInputStream.h"
#include "lib/testsupport/RecordingStreams.h"
#include "lib/testsupport/ThrowsExactly.h"

namespace mac_address_test {
namespace {

using classlib::testsupport::bytesOf;
using classlib::testsupport::throwsExactly;

// One address arrives by both routes, typed text and stream bytes. The texts differ in case, upper
// when typed and lower when read, yet equality holds in both directions because it looks at the
// bytes.
TEST(MacAddressTest, NotationAndBytesOfTheSameAddressAreEqual) {
  const MacAddress typed(classlib::String("00:0a:5e:1f:02:b3"));
  EXPECT_EQ(bytesOf(typed.toString()), "00:0A:5E:1F:02:B3");
  const uint8_t bytes[] = {0x00, 0x0A, 0x5E, 0x1F, 0x02, 0xB3};
  classlib::ByteArrayInputStream input(bytes, 6);
  MacAddress read;
  read.read(&input);
  EXPECT_EQ(bytesOf(read.toString()), "00:0a:5e:1f:02:b3");
  EXPECT_TRUE(typed.equals(&read));
  EXPECT_TRUE(read.equals(&typed));
  // Worked out separately in unsigned arithmetic, as the class does it, so that both wrap alike.
  uint32_t hash = 0;
  for (uint8_t b : bytes) hash = hash * 37 + b;
  EXPECT_EQ(typed.hashCode(), static_cast<int>(hash));
  classlib::testsupport::RecordingOutputStream output;
  typed.write(&output);
  // The length is passed because the first byte is 0; a string built from the pointer alone would
  // be empty.
  EXPECT_EQ(output.bytes(), std::string(reinterpret_cast<const char*>(bytes), 6));
  std::unique_ptr<classlib::Object> clone(typed.clone());
  EXPECT_TRUE(typed.equals(clone.get()));
}

TEST(MacAddressTest, ABadNotationLeavesTheZeroAddress) {
  // These fail at different checks: 14 characters, a one-character part, "G3" as no hex number,
  // dashes that leave a single part, a trailing colon making 18 characters, and an empty text.
  for (const char* text : {"00:0A:5E:1F:02", "0:00A:5E:1F:02:B3", "00:0A:5E:1F:02:G3",
                           "00-0A-5E-1F-02-B3", "00:0A:5E:1F:02:B3:", ""}) {
    // Starts from a non-zero address, so the zeros found afterwards must come from the failed
    // call.
    MacAddress address(classlib::String("11:22:33:44:55:66"));
    EXPECT_TRUE(throwsExactly<classlib::IllegalArgumentException>(
        [&] { address.setValue(text); }, "MacAddress::setValue: invalid notation!"))
        << text;
    EXPECT_EQ(bytesOf(address.toString()), "00:00:00:00:00:00") << text;
    EXPECT_TRUE(address.equals(std::unique_ptr<MacAddress>(new MacAddress).get()));
  }
}

TEST(MacAddressTest, PartsAreReadByTheLibrarysNumberRules) {
  // Six times "-1" and five colons make the required 17 characters. Each part reads as -1, whose
  // low byte is 0xFF, while the text stays as typed.
  const MacAddress address(classlib::String("-1:-1:-1:-1:-1:-1"));
  EXPECT_EQ(bytesOf(address.toString()), "-1:-1:-1:-1:-1:-1");
  for (int i = 0; i < 6; ++i) EXPECT_EQ(address.byteAt(i), 0xFF);
}

TEST(MacAddressTest, InterfaceNamesOfOneToSixteenCharacters) {
  // The first two calls pass by not throwing; 16 characters is the longest accepted name, and 17
  // in the loop is the first one too long.
  MacAddress::checkDeviceName("eth0");
  MacAddress::checkDeviceName(std::string(16, 'e').c_str());
  for (const std::string& name : {std::string(), std::string(17, 'e')}) {
    EXPECT_TRUE(throwsExactly<classlib::IllegalArgumentException>(
        [&] { MacAddress::checkDeviceName(name.c_str()); }, "MacAddress::checkDeviceName"));
  }
  EXPECT_TRUE(throwsExactly<classlib::NullPointerException>([] { MacAddress().read(nullptr); },
                                                            "MacAddress::read"));
}

}  // namespace
}  // namespace mac_address_test
