// The system packets byte for byte, read back from their bytes, and
// printed: every field in its place, flags read as any non-zero byte,
// passwords never printed, and the prints that end without a line end.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "matrixapp/base/Debug.h"
#include "matrixapp/packets/system/SystemAutoLogin.h"
#include "matrixapp/packets/system/SystemDiscovery.h"
#include "matrixapp/packets/system/SystemDismissServer.h"
#include "matrixapp/packets/system/SystemDismissUser.h"
#include "matrixapp/packets/system/SystemForce.h"
#include "matrixapp/packets/system/SystemInvalid.h"
#include "matrixapp/packets/system/SystemLoginQuery.h"
#include "matrixapp/packets/system/SystemLoginResponse.h"
#include "matrixapp/packets/system/SystemPackets.h"
#include "matrixapp/packets/system/SystemResult.h"
#include "matrixapp/packets/system/SystemUserSettings.h"
#include "matrixapp/packets/system/SystemUserStatus.h"
#include "matrixapp/testing/FactoryUnit.h"

namespace system_wire_forms_test {
namespace {

// The expected headers carry this Uid as the source, since a packet built here is sent from the
// unit itself.
const Uid kOwn = FactoryUnit::kOwnUid;
const Uid kTo(0x01, 0x1A, 0x0E, 0x00, 0x00, 0x03, 0x40, 0x10);
// Differs from kTo, so a server Uid mixed up with the destination shows in the bytes. In print its
// fourth to sixth bytes, 00 01 23, are joined as 000123.
const Uid kPod(0x02, 0x1A, 0x0E, 0x00, 0x01, 0x23, 0x10, 0x10);

// The 20 bytes before the fields: two address bytes, length, command, destination and source. The
// length counts the bytes after itself, so a packet of 27 bytes carries 24. It is one byte here,
// which fits only the short form.
Bytes head(uint8_t command, size_t size) {
  return concat(
      {{0x60, 0x60, static_cast<uint8_t>(size - 3), command}, uidBytes(kTo), uidBytes(kOwn)});
}

// Asks for the information part alone, so the expected text holds neither header nor Uids and
// depends just on the packet's fields.
std::string printed(const Packet& packet) {
  std::ostringstream out;
  packet.print(out, PacketPrintMask::INFO);
  return out.str();
}

// One row of the table: a builder, the exact bytes and the exact text. The name only labels a
// failure.
struct Form {
  const char* name;
  std::function<std::unique_ptr<Packet>()> build;
  Bytes wire;
  std::string print;
};

class SystemWireForms : public ::testing::Test {
 protected:
  // GoogleTest makes a new fixture for each test, so the unit is in place before a test body
  // builds its packets.
  FactoryUnit unit_{registerSystemPackets};  // the unit's own Uid is kOwn
};

// Compares whole byte vectors, so a wrong reserved byte or a wrong total size fails just as a
// misplaced field does.
TEST_F(SystemWireForms, EveryClassByteForByteAndPrinted) {
  UserSettings settings;
  // Set apart from its default to show that it lands in the first byte of the settings form; the
  // other six bytes expected below come from the defaults.
  settings.ScanDwellTime = 9;
  // The parts of each row must add up to the size given to head(). A name takes 30 bytes, so the
  // login query is 20 + 30 + 30 + 6 reserved = 86.
  const std::vector<Form> forms = {
      {"SystemInvalid", [] { return std::make_unique<SystemInvalidZor>(kTo, 3); },
       concat({head(0x80, 21), {3}}), " SystemInvalid          : Reason[INVALID DESTINATION]\n"},
      {"SystemResult", [] { return std::make_unique<SystemResultZor>(kTo, 13, true); },
       concat({head(0x81, 22), {13, 1}}),
       " SystemResult          :  Info: Purpose[AUTO LOGIN]Result[TRUE]\n"},
      {"SystemLoginQuery",
       [] { return std::make_unique<SystemLoginQueryZor>(kTo, WideName("ann"), WideName("pw1")); },
       concat({head(0x82, 86), nameBytes("ann"), nameBytes("pw1"), Bytes(6, 0)}),
       " SystemLoginQuery:  Info: User[ann]\n"},
      {"SystemLoginResponse",
       [] { return std::make_unique<SystemLoginResponseZor>(kTo, WideName("ann"), 5); },
       concat({head(0x83, 57), nameBytes("ann"), {5}, Bytes(6, 0)}),
       " SystemLoginResp :  Info: User[ann] Result[OK USER LDAP]\n"},
      {"SystemForce",
       [] {
         return std::make_unique<SystemForceZor>(kTo, 2, 3, kPod, WideName("ann"), WideName("boss"),
                                                 WideName("desk"), false);
       },
       concat({head(0x84, 122),
               {2, 3},
               uidBytes(kPod),
               nameBytes("ann"),
               nameBytes("boss"),
               nameBytes("desk"),
               {0, 0}}),
       " SystemForce     :  Info: Keymse[PRIVATE] Video[BIOS] Cip "
       "[0x02:0x1A:0x0E:000123:0x10:0x10] User[ann] Admin[boss] Kiv[desk] Preempt [FALSE]\n"},
      {"SystemUserSettings",
       [settings] {
         // The lambda holds its own copy of the settings. The row adds up as 20 + 1 + 30 + 7 + 11
         // reserved = 69.
         return std::make_unique<SystemUserSettingsZor>(kTo, 2, WideName("ann"), settings);
       },
       concat({head(0x87, 69), {2}, nameBytes("ann"), {9, 1, 7, 5, 0x91, 0, 7}, Bytes(11, 0)}),
       " SystemUserSettings:  Info: User[ann]  Action[RESPONSE]\nUserSettings:" +
           [&] {
             // The expected text comes from the same stream operator that print() uses, so this
             // row checks where the settings appear, not how they are formatted.
             std::ostringstream s;
             s << settings;
             return s.str();
           }() +
           "\n"},
      {"SystemUserStatus",
       [] { return std::make_unique<SystemUserStatusZor>(kTo, kPod, 4, 6, WideName("ann")); },
       concat({head(0x88, 60), uidBytes(kPod), {4, 6}, nameBytes("ann")}),
       " SystemUserStatus:  Info: CipUID[0x02:0x1A:0x0E:000123:0x10:0x10] KbdType[4] MseType[6] "
       "User[ann]"},
      {"SystemDismissUser",
       [] {
         return std::make_unique<SystemDismissUserZor>(kTo, WideName("ann"), WideName("boss"));
       },
       concat({head(0x89, 80), nameBytes("ann"), nameBytes("boss")}),
       " SystemDismissUser:  Info: User[ann] Admin[boss]"},
      {"SystemDismissServer",
       [] { return std::make_unique<SystemDismissServerZor>(kTo, kPod, WideName("boss")); },
       concat({head(0x8A, 58), uidBytes(kPod), nameBytes("boss")}),
       " SystemDismissServer:  Info: Server[[0x02:0x1A:0x0E:000123:0x10:0x10]] Admin[boss]"},
      {"SystemDiscovery",
       [] {
         // The port goes out high byte first: 9737 is 0x2609, hence 0x26, 0x09. The address keeps
         // its dotted order.
         return std::make_unique<SystemDiscoveryZor>(kTo, 2,
                                                     SystemDiscovery::Address{10, 1, 2, 254}, 9737);
       },
       concat({head(0x8B, 27), {2, 10, 1, 2, 254, 0x26, 0x09}}),
       " SystemDiscovery        :  Info: Purpose[ZOR RESPONSE] Ip[10.1.2.254] Port[9737]\n"},
      {"SystemAutoLogin", [] { return std::make_unique<SystemAutoLoginZor>(kTo, 1, false); },
       concat({head(0x8D, 22), {1, 0}}),
       " SystemAutoLogin          :  Info: Action[GET]AutoLogin is [FALSE]\n"},
  };
  // EXPECT lets the loop go on after a failing row, so one run reports all the packets that
  // differ.
  for (const Form& form : forms) {
    const std::unique_ptr<Packet> packet = form.build();
    EXPECT_EQ(packet->toBytes(), form.wire) << form.name;
    EXPECT_EQ(printed(*packet), form.print) << form.name;
  }
}

TEST_F(SystemWireForms, ReadBackFromBytesWithFlagsAsAnyNonZeroByte) {
  // The flag byte 7 reads as true and is written back as 1, because the packet keeps the truth
  // value and not the byte.
  const SystemResultZor result(concat({head(0x81, 22), {5, 7}}).data(), 22);
  EXPECT_TRUE(result.result());
  EXPECT_EQ(result.toBytes(), concat({head(0x81, 22), {5, 1}}));
  // The byte vector is a temporary that is gone after this statement, so the checks below need the
  // packet to have copied its fields.
  const SystemForceZor force(concat({head(0x84, 122),
                                     {1, 1},
                                     uidBytes(kPod),
                                     nameBytes("a"),
                                     nameBytes("b"),
                                     nameBytes("c"),
                                     {9, 0x40}})
                                 .data(),
                             122);
  EXPECT_TRUE(force.preempt());
  EXPECT_EQ(force.server(), kPod);
  EXPECT_EQ(force.station(), WideName("c"));
  const Bytes discovery = concat({head(0x8B, 27), {1, 192, 168, 3, 4, 0x12, 0x34}});
  const SystemDiscoveryZor query(discovery.data(), discovery.size());
  // The first dotted number is the most significant: 192, 168, 3, 4 become 0xC0, 0xA8, 0x03, 0x04.
  // The port is likewise read high byte first.
  EXPECT_EQ(query.address(), 0xC0A80304u);
  EXPECT_EQ(query.portNumber(), 0x1234);
  // Only 80 bytes arrive, 20 + 30 + 30, though the header's length stands for 86. The six absent
  // ones are reserved, so both names are still read whole.
  const SystemLoginQueryZor login(
      concat({head(0x82, 86), nameBytes("ann"), nameBytes("pw")}).data(), 80);
  EXPECT_EQ(login.password(), WideName("pw"));
  EXPECT_EQ(login.user(), WideName("ann"));
}

TEST_F(SystemWireForms, ShortPacketsReadTheirMissingFieldsAsZero) {
  // The header still gives the full length, but only 22 bytes are passed: what counts as missing
  // follows from the size argument. The address has just its first number, 10, giving 0x0A000000,
  // and the port has none of its bytes.
  const Bytes cut = concat({head(0x8B, 27), {1, 10}});
  const SystemDiscoveryZor discovery(cut.data(), cut.size());
  EXPECT_EQ(discovery.address(), 0x0A000000u);
  EXPECT_EQ(discovery.portNumber(), 0);
  // Cut after the first settings byte, so ScanDwellTime is received and the rest of the form is
  // zeros.
  const Bytes settingsCut = concat({head(0x87, 69), {0}, nameBytes("ann"), {3}});
  const SystemUserSettingsZor settings(settingsCut.data(), settingsCut.size());
  EXPECT_EQ(settings.settings().ScanDwellTime, 3);
  EXPECT_EQ(settings.settings().flagPosition, 0u);
}

TEST_F(SystemWireForms, NamesOfCodesOutsideTheirTables) {
  // The tables treat an unlisted code differently: a login result prints as UNKNOWN RESULT, a
  // purpose as an empty name.
  EXPECT_EQ(printed(SystemLoginResponseZor(kTo, WideName("x"), 9)),
            " SystemLoginResp :  Info: User[x] Result[UNKNOWN RESULT]\n");
  EXPECT_EQ(printed(SystemResultZor(kTo, 9, false)),
            " SystemResult          :  Info: Purpose[]Result[FALSE]\n");
  // With no mask bit set even the title is left out, so nothing at all is printed.
  std::ostringstream none;
  SystemLoginQueryZor(kTo, WideName("a"), WideName("b")).print(none, 0);
  EXPECT_EQ(none.str(), "");
  std::ostringstream noInfo;
  // The header part alone brings the title and four header values. The length is printed in
  // decimal, 24 for 27 bytes, the others in hex, and no line end follows.
  SystemDiscoveryZor(kTo, 1, {}, 1).print(noInfo, PacketPrintMask::HEADER);
  EXPECT_EQ(noInfo.str(), " SystemDiscovery        : Header[0x60:0x60:24:0x8B]");
}

}  // namespace
}  // namespace system_wire_forms_test
