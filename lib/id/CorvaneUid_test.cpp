// CorvaneUid: the text form both ways with the pattern reader's failures,
// the long description, the byte form from and to streams, serial numbers,
// equality and hash codes, and the menu build's checks and constants.
#include "lib/id/CorvaneUid.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "lib/testsupport/RecordingStreams.h"
#include "lib/testsupport/ThrowsExactly.h"

namespace classlib::corvane_uid_test {
namespace {

using testsupport::bytesOf;
using testsupport::RecordingOutputStream;
using testsupport::ScriptedInputStream;
using testsupport::throwsExactly;

// The menu build's reader reports under its own name, which tells a pattern mismatch from a failed
// validation.
const char* const kPatternFailure = kAppBuild ? "CorvaneUid::parse" : "CorvaneUid::parseInternal";
// A user station, single port (0x4041), built in 1993 at the own factory.
const std::string kStation("\x01\x01\x05\x12\x34\x56\x40\x41", 8);

// Goes through readFrom(), the way to get a valid identifier that works in both builds.
CorvaneUid readUid(const std::string& bytes) {
  ScriptedInputStream in(bytes);
  CorvaneUid uid;
  uid.readFrom(in);
  return uid;
}

// In the menu build this throws for an identifier that is not valid, before anything is recorded.
std::string writtenBytes(const CorvaneUid& uid) {
  RecordingOutputStream out;
  uid.writeTo(out);
  EXPECT_EQ(out.calls.size(), 1u);  // one write of all 8 bytes
  return out.bytes();
}

// The isValid() member exists only in the menu build, so tests shared by both builds read the flag
// from the long description.
bool isValid(const CorvaneUid& uid) {
  return bytesOf(uid.toLongString()) != "CorvaneUid [invalid]";
}

// The year of a zero byte is the base year, 1988.
TEST(CorvaneUidTest, DefaultIdentifierIsZeroAndNotValid) {
  const CorvaneUid uid;
  EXPECT_EQ(bytesOf(uid.toString()), "00:00:00:000000:00:00");
  EXPECT_EQ(bytesOf(uid.toLongString()), "CorvaneUid [invalid]");
  EXPECT_EQ(uid.getYear(), 1988);
}

// Covers both directions of the byte form, then the description of an identifier whose site and
// type are unknown.
TEST(CorvaneUidTest, ByteFormIsReadAndWrittenInOneCallEach) {
  const CorvaneUid uid = readUid(kStation);
  EXPECT_TRUE(isValid(uid));
  EXPECT_EQ(bytesOf(uid.toString()), "01:01:05:123456:40:41");
  EXPECT_EQ(uid.getYear(), 1993);
  EXPECT_EQ(bytesOf(uid.toLongString()),
            "CorvaneUid [year=1993, production site=Own factory, serial #=123456, "
            "type=User station, single port]");
  EXPECT_EQ(writtenBytes(uid), kStation);
  // The explicit length 8 is needed because the bytes contain zeros, which would otherwise end the
  // string after the third byte. Family 2 keeps it valid in the menu build too, so the long form
  // is printed in full.
  const CorvaneUid unknown = readUid(std::string("\x02\x09\x05\x00\x00\x07\x77\x77", 8));
  EXPECT_EQ(bytesOf(unknown.toLongString()),
            "CorvaneUid [year=1993, production site=invalid, serial #=7, type=invalid]");
}

// Starts from a valid identifier, so the test shows that the failed read clears the flag rather
// than merely leaving it unset.
TEST(CorvaneUidTest, ShortReadFailsAndLeavesTheIdentifierNotValid) {
  CorvaneUid uid = readUid(kStation);
  ScriptedInputStream seven(kStation.substr(0, 7));
  EXPECT_TRUE(throwsExactly<IoException>([&] { uid.readFrom(seven); },
                                         "CorvaneUid::readFrom: out of data"));
  EXPECT_FALSE(isValid(uid));
}

// The texts used here carry product family 1 and type 0x4041, so they also pass the menu build's
// validation.
TEST(CorvaneUidTest, TextFormReadsBackTheSameBytes) {
  const CorvaneUid station = readUid(kStation);
  const CorvaneUid parsed = CorvaneUid::parse("01:01:05:123456:40:41");
  // Holds in the application build as well, where the parsed identifier is not valid and the one
  // from the stream is, because equality ignores the flag.
  EXPECT_TRUE(parsed.equals(&station));
  EXPECT_EQ(bytesOf(parsed.toString()), "01:01:05:123456:40:41");
  // Upper case reads alike and is written in lower case; text after the
  // 21st character is ignored; "-1" is the low 8 bits of -1.
  const CorvaneUid upper = CorvaneUid::parse("01:0A:05:00ABCD:40:41 and more");
  EXPECT_EQ(bytesOf(upper.toString()), "01:0a:05:00abcd:40:41");
  // The negative pair stands in the production site byte, which validate() does not check; -1
  // keeps its low 8 bits, 0xff.
  EXPECT_EQ(bytesOf(CorvaneUid::parse("01:-1:05:123456:40:41").toString()),
            "01:ff:05:123456:40:41");
  EXPECT_EQ(isValid(parsed), kMenuBuild);  // only the menu build validates
}

// Separates the two kinds of failure: a bad separator or pair gives the reader's message, while a
// text that ends at a separator position gives the index exception.
TEST(CorvaneUidTest, TextThatDoesNotFitThePatternIsRefused) {
  const std::string refusedByReader[] = {
      "01-01:05:123456:40:41",  // a dash for the first colon
      "01:01:05:123456:40:4",   // the last character missing
      "01:01:05:123456:40:",    // the last pair missing
      "01:01:0g:123456:40:41",  // not hexadecimal
      "01:01:05:1234 6:40:41",  // a blank inside a pair
  };
  for (const std::string& text : refusedByReader) {
    EXPECT_TRUE(throwsExactly<IllegalArgumentException>(
        [&] { CorvaneUid::parse(String(text.c_str())); }, kPatternFailure))
        << text;
  }
  // The first pair is read from positions 0 and 1, then the colon is looked up at index 2, one
  // past the end.
  EXPECT_TRUE(
      throwsExactly<StringIndexOutOfBoundsException>([] { CorvaneUid::parse("01"); }, "index=2"));
}

TEST(CorvaneUidTest, SerialNumberIsStoredAsDecimalDigits) {
  CorvaneUid uid = readUid(kStation);
  uid.setSerialNumber(999999);
  EXPECT_EQ(bytesOf(uid.toString()), "01:01:05:999999:40:41");
  uid.setSerialNumber(1);
  EXPECT_EQ(bytesOf(uid.toString()), "01:01:05:000001:40:41");
  // Zeros inside the number must keep their places: the bytes become 20 40 60.
  uid.setSerialNumber(204060);
  EXPECT_EQ(bytesOf(uid.toString()), "01:01:05:204060:40:41");
  EXPECT_TRUE(isValid(uid));
  // 0 and 1000000 lie just outside the accepted range. The range check comes before any store, so
  // the digits of 204060 survive all three refusals.
  for (const int refused : {0, 1000000, -5}) {
    EXPECT_TRUE(throwsExactly<IllegalArgumentException>([&] { uid.setSerialNumber(refused); },
                                                        "CorvaneUid::setSerialNumber"));
  }
  EXPECT_EQ(bytesOf(uid.toString()), "01:01:05:204060:40:41");
  EXPECT_FALSE(CorvaneUid::isValidSerialNumber(0));
  EXPECT_TRUE(CorvaneUid::isValidSerialNumber(999999));
}

// The flag travels with setValue(), copy construction and assignment, but has no say in equality
// or the hash.
TEST(CorvaneUidTest, EqualityAndHashFollowTheBytesOnly) {
  const CorvaneUid valid = readUid(kStation);
  CorvaneUid notValid;
  notValid.setValue(valid);
  EXPECT_TRUE(isValid(notValid));
  const CorvaneUid reparsed = CorvaneUid::parse("01:01:05:123456:40:41");
  CorvaneUid copy(valid);
  EXPECT_TRUE(isValid(copy));
  // Assigning a default identifier replaces both the bytes and the flag, so the later comparison
  // with the original fails on the bytes.
  copy = CorvaneUid();
  EXPECT_FALSE(isValid(copy));
  EXPECT_TRUE(valid.equals(&reparsed));
  // The running hash is 1, 38, 1411, 52225, 1932377, 71498035, 2645427359; the last step gives
  // 97880812348, which wraps to 3391531836 and reads as -903435460 when signed.
  EXPECT_EQ(valid.hashCode(), -903435460);
  EXPECT_EQ(reparsed.hashCode(), valid.hashCode());
  EXPECT_EQ(readUid(std::string(8, '\xff')).hashCode(), -682747128);  // wraps in 32 bits
  EXPECT_FALSE(valid.equals(&copy));
  const String text("01:01:05:123456:40:41");
  // A String with the identifier's own text form is still unequal, since equals() compares only
  // with another CorvaneUid.
  EXPECT_FALSE(valid.equals(&text));
  EXPECT_FALSE(valid.equals(nullptr));
}

#if CLASSLIB_APP
// Product family 9 is accepted on reading, and a default identifier is written despite its cleared
// flag.
TEST(CorvaneUidTest, ApplicationBuildTakesWhatItReadsAndWritesWhatItHas) {
  EXPECT_TRUE(isValid(readUid(std::string(8, '\x09'))));
  EXPECT_EQ(writtenBytes(CorvaneUid()), std::string(8, '\0'));
}
#else
TEST(CorvaneUidTest, MenuBuildValidatesFamilyAndType) {
  EXPECT_TRUE(readUid(kStation).isValid());
  // readFrom() checks the family alone, so type 0x7777 is accepted here although a parse of the
  // same type is refused below.
  EXPECT_TRUE(readUid(std::string("\x03\x01\x05\x12\x34\x56\x77\x77", 8)).isValid());
  EXPECT_FALSE(readUid(std::string("\x04\x01\x05\x12\x34\x56\x40\x41", 8)).isValid());
  EXPECT_TRUE(throwsExactly<RuntimeException>([] { writtenBytes(CorvaneUid()); },
                                              "CorvaneUid::writeTo: invalid UID"));
  // These texts all fit the pattern, so the failure carries the message of parse() and not the
  // reader's. Families 4 and 0 are out of range, type 0x7777 is unknown, and "-1" becomes family
  // 255.
  for (const char* text : {"04:01:05:123456:40:41", "00:01:05:123456:40:41",
                           "01:01:05:123456:77:77", "-1:01:05:123456:40:41"}) {
    EXPECT_TRUE(throwsExactly<IllegalArgumentException>([&] { CorvaneUid::parse(text); },
                                                        "CorvaneUid::parse"))
        << text;
  }
  // The byte constructor believes the flag it is given; only validate() finds that the type is
  // unknown.
  CorvaneUid uid(0x02, 0x01, 0x05, 0x00, 0x00, 0x01, 0x77, 0x77, true);
  EXPECT_TRUE(uid.isValid());
  uid.validate();
  EXPECT_FALSE(uid.isValid());
  uid = readUid(kStation);
  uid.invalidate();
  EXPECT_FALSE(uid.isValid());
  // clone() hands over a new object that the caller must delete, with the cleared flag copied too.
  const std::unique_ptr<CorvaneUid> copy(uid.clone());
  EXPECT_TRUE(copy->equals(&uid));
  EXPECT_FALSE(copy->isValid());
}

// Being the constant depends on the object's address, not on its bytes.
TEST(CorvaneUidTest, ManagementUidIsAConstantAndMenuSourceUidIsNot) {
  CorvaneUid& management = CorvaneUid::managementUid;
  EXPECT_EQ(bytesOf(management.toString()), "01:00:00:000000:70:00");
  EXPECT_TRUE(management.isValid());
  EXPECT_TRUE(management.isConstant());
  const CorvaneUid other = readUid(kStation);
  ScriptedInputStream in(kStation);
  const std::string unsupported = ": unsupported operation for a constant";
  EXPECT_TRUE(throwsExactly<RuntimeException>([&] { management.setValue(other); },
                                              "CorvaneUid::setValue" + unsupported));
  // Reports setValue, as assignment is carried out by it.
  EXPECT_TRUE(throwsExactly<RuntimeException>([&] { management = other; },
                                              "CorvaneUid::setValue" + unsupported));
  EXPECT_TRUE(throwsExactly<RuntimeException>([&] { management.readFrom(in); },
                                              "CorvaneUid::readFrom" + unsupported));
  EXPECT_TRUE(throwsExactly<RuntimeException>([&] { management.setSerialNumber(5); },
                                              "CorvaneUid::setSerialNumber" + unsupported));
  EXPECT_TRUE(throwsExactly<RuntimeException>([&] { management.invalidate(); },
                                              "CorvaneUid::invalidate" + unsupported));
  // The one changing call that does not throw on the constant.
  management.validate();
  EXPECT_TRUE(management.isValid());
  // The refusal came before the stream was touched, so no input was consumed.
  EXPECT_EQ(in.reads, 0);
  EXPECT_EQ(bytesOf(management.toString()), "01:00:00:000000:70:00");
  // A copy is an ordinary identifier.
  const std::unique_ptr<CorvaneUid> copy(management.clone());
  EXPECT_FALSE(copy->isConstant());
  copy->setSerialNumber(5);

  CorvaneUid& source = CorvaneUid::menuSourceUid;
  EXPECT_EQ(bytesOf(source.toString()), "01:00:00:000000:77:00");
  EXPECT_TRUE(source.isValid());
  EXPECT_FALSE(source.isConstant());
  // menuSourceUid is shared by the whole process; its value is saved and put back so that later
  // tests find it unchanged.
  const CorvaneUid saved(source);
  source.setValue(other);
  EXPECT_TRUE(source.equals(&other));
  source.setValue(saved);
}
#endif

}  // namespace
}  // namespace classlib::corvane_uid_test
