// InetAddress: the dotted decimal form only (no name is ever looked up),
// its refusals, bytes, equality rule, streams and text forms.
#include "menu/network/InetAddress.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "lib/io/ByteArrayInputStream.h"
#include "lib/testsupport/RecordingStreams.h"
#include "lib/testsupport/ThrowsExactly.h"

namespace inet_address_test {
namespace {

using classlib::testsupport::bytesOf;
using classlib::testsupport::throwsExactly;

TEST(InetAddressTest, ReadsDottedDecimalAddresses) {
  const struct {
    const char* text;
    const char* dotted;
    int hash;
  } cases[] = {
      {"10.0.0.1", "10.0.0.1", 0x0A000001},
      {"0.0.0.0", "0.0.0.0", 0},
      {"255.255.255.255", "255.255.255.255", -1},
      {"010.001.1.1", "10.1.1.1", 0x0A010101},  // decimal, not octal
      {"192.168.1.20", "192.168.1.20", static_cast<int>(0xC0A80114)},
  };
  for (const auto& c : cases) {
    const InetAddress address{classlib::String(c.text)};
    EXPECT_TRUE(address.isValid()) << c.text;
    EXPECT_EQ(bytesOf(address.getHostAddress()), c.dotted);
    EXPECT_EQ(bytesOf(address.getHostName()), c.dotted);
    EXPECT_EQ(address.hashCode(), c.hash) << c.text;
  }
  EXPECT_EQ(bytesOf(InetAddress(classlib::String("10.0.0.1")).toString()), "10.0.0.1 / 10.0.0.1");
}

TEST(InetAddressTest, RefusesWhatIsNoDottedAddressWithoutLookingItUp) {
  for (const char* text :
       {"10.1.1.300", "10.1.1", "10.1.1.1.", "1..2.3", "a.b.c.d", "localhost", "0x0A.0.0.1",
        "10.0.0.-1", "1. 2.3.4", "1.2.3.4 ", "0010.1.1.1", "167772161"}) {
    EXPECT_TRUE(throwsExactly<classlib::IoException>(
        [&] { InetAddress address{classlib::String(text)}; }, "InetAddress::init: unknown host"))
        << text;
  }
  // The two lengths just outside the accepted range, 0 and 256, are told apart from a malformed
  // address by their exception type.
  for (const std::string& text : {std::string(), std::string(256, '1')}) {
    EXPECT_TRUE(throwsExactly<classlib::IllegalArgumentException>(
        [&] { InetAddress address{classlib::String(text.c_str())}; }, "InetAddress<init>"));
  }
}

TEST(InetAddressTest, BytesFirstNumberFirst) {
  const InetAddress address(0xC0A80101u);
  EXPECT_EQ(bytesOf(address.getHostAddress()), "192.168.1.1");
  EXPECT_EQ(address.byteAt(0), 192);
  EXPECT_EQ(address.byteAt(3), 1);
  // 4 and -1 are the nearest indexes outside 0 to 3.
  EXPECT_TRUE(throwsExactly<classlib::IndexOutOfBoundsException>([&] { address.byteAt(4); },
                                                                 "InetAddress::byteAt: index=4"));
  EXPECT_TRUE(throwsExactly<classlib::IndexOutOfBoundsException>([&] { address.byteAt(-1); },
                                                                 "InetAddress::byteAt: index=-1"));
}

TEST(InetAddressTest, AnInvalidAddressEqualsOnlyAnotherInvalidOne) {
  const InetAddress unset;
  // Same four zero bytes as the unset address, but valid, so the valid flag alone separates the
  // two.
  const InetAddress zero(0u);
  EXPECT_FALSE(unset.isValid());
  EXPECT_EQ(bytesOf(unset.toString()), "invalid address");
  EXPECT_EQ(bytesOf(unset.getHostAddress()), "0.0.0.0");
  EXPECT_TRUE(zero.equals(&unset));  // the argument's valid flag is not looked at
  // The same pair the other way round is unequal, so the result depends on which side the call is
  // made.
  EXPECT_FALSE(unset.equals(&zero));
  EXPECT_TRUE(unset.equals(&unset));
  // A String with the same dotted text is still another type and must not match.
  const classlib::String text("0.0.0.0");
  EXPECT_FALSE(zero.equals(&text));
  // The target starts out invalid, so assignment has to carry the valid flag along with the bytes.
  InetAddress copy;
  copy = zero;
  EXPECT_TRUE(copy.isValid());
  std::unique_ptr<classlib::Object> clone(zero.clone());
  EXPECT_TRUE(zero.equals(clone.get()));
}

TEST(InetAddressTest, ReadsAndWritesItsFourBytes) {
  // The fifth byte, 99, belongs to whatever follows in the stream: read() must leave it there,
  // hence one byte still available.
  const uint8_t bytes[] = {10, 1, 2, 3, 99};
  classlib::ByteArrayInputStream input(bytes, 5);
  // Starts invalid; the dotted text printed after read() shows that reading also sets the valid
  // flag and the host name.
  InetAddress address;
  address.read(&input);
  EXPECT_EQ(bytesOf(address.toString()), "10.1.2.3 / 10.1.2.3");
  EXPECT_EQ(input.available(), 1);
  classlib::testsupport::RecordingOutputStream output;
  address.write(&output);
  // None of the bytes is zero, so a plain literal can stand for them; a zero byte would end the
  // comparison text early.
  EXPECT_EQ(output.bytes(), "\x0A\x01\x02\x03");
  EXPECT_TRUE(throwsExactly<classlib::NullPointerException>([&] { address.read(nullptr); },
                                                            "InetAddress::read"));
  EXPECT_TRUE(throwsExactly<classlib::NullPointerException>([&] { address.write(nullptr); },
                                                            "InetAddress::write"));
}

}  // namespace
}  // namespace inet_address_test
