// The peripheral packets' wire forms and prints, byte for byte, their
// received forms within what was received, and what the factory does with
// them.
#include "matrixapp/packets/peripheral/PeripheralPackets.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>

#include "matrixapp/base/Debug.h"
#include "matrixapp/base/UnitIdentity.h"
#include "matrixapp/packets/peripheral/KeyboardConfigRequest.h"
#include "matrixapp/packets/peripheral/KeyboardLedControl.h"
#include "matrixapp/packets/peripheral/KeyboardModeControl.h"
#include "matrixapp/packets/peripheral/KeyboardReleaseAllKeys.h"
#include "matrixapp/packets/peripheral/KeyboardTypematicRate.h"
#include "matrixapp/packets/peripheral/MouseConfigRequest.h"
#include "matrixapp/packets/peripheral/MouseModeControl.h"
#include "matrixapp/packets/peripheral/MouseResolutionControl.h"
#include "matrixapp/packets/peripheral/MouseResyncCommand.h"
#include "matrixapp/packets/peripheral/MouseSampleControl.h"
#include "matrixapp/packets/peripheral/MouseScaleControl.h"
#include "matrixapp/packets/peripheral/MouseTransmitConfirm.h"
#include "matrixapp/packets/peripheral/Ps2CommandStream.h"
#include "matrixapp/packets/peripheral/Ps2DataStream.h"
#include "matrixapp/packets/peripheral/Ps2FlushBuffers.h"
#include "matrixapp/packets/peripheral/Ps2PeripheralStatus.h"
#include "matrixapp/packets/peripheral/Ps2StatusRequest.h"
#include "matrixapp/packets/peripheral/Ps2StatusResponse.h"
#include "matrixapp/packets/peripheral/ServerPowerStatus.h"
#include "matrixapp/packets/peripheral/ToneRequest.h"
#include "matrixapp/packets/peripheral/ToneSequenceRequest.h"
#include "matrixapp/testing/FactoryUnit.h"
#include "matrixapp/testing/ScopedInstall.h"

namespace peripheral_packets_test {
namespace {

// The classes without a receive side, made concrete for the test.
template <class P>
class Built : public P {
 public:
  using P::P;
  // Nothing but process() is added to P, so the wire form and the print under test are those of
  // the real class. The inherited constructors let a test build a packet from its fields or from
  // received bytes.
  int process() override { return 1; }
};

std::string infoOf(const Packet& packet, uint32_t mask = 15) {
  // A new stream for each call keeps the number base that one print leaves behind (some leave
  // upper-case hexadecimal) out of the next.
  std::ostringstream out;
  packet.print(out, mask);
  return out.str();
}

// One row of the table: wire holds the exact bytes and print the exact line, with its leading
// space and closing newline. Byte 2 of wire is the packet's size less 3, so the 13 bytes of the
// status response carry 0x0A there, which the header prints in decimal as 10.
struct FormCase {
  const char* what;
  std::function<std::unique_ptr<Packet>()> build;
  Bytes wire;
  std::string print;
};

// The arguments are captured by value, so the returned function owns its copies and can run after
// the row's temporaries are gone. A row must name the type, as in Bytes{0, 8}, because a bare
// brace list cannot be deduced.
template <class P, class... Args>
std::function<std::unique_ptr<Packet>()> make(Args... args) {
  return [=] { return std::make_unique<Built<P>>(args...); };
}

// The bit-set rows show how names run together: 0x0B has bits 0, 1 and 3 set and prints SCR, NUM
// and COM, while 0x06 in the status response has bits 1 and 2 set and prints NUM and CAP. In the
// flush row the one byte 0xA3 holds two sets: 3 gives MOUSE and KEYBOARD, A gives RESPONSE and
// GET. Codes without a name, such as mode 4 or rate 30, print empty brackets but still go out as
// given.
TEST(PeripheralPackets, FormsAndPrintsByteForByte) {
  const FormCase cases[] = {
      {"keyboard config",
       make<KeyboardConfigRequest>(),
       {0x70, 0x70, 0x01, 0x1C},
       " KeyboardConfigRequest : Header[0x70:0x70:01:0x1C] Info: None\n"},
      {"release keys",
       make<KeyboardReleaseAllKeys>(),
       {0x70, 0x70, 0x01, 0x20},
       " KeyboardReleaseAllKeys : Header[0x70:0x70:01:0x20] Info: None\n"},
      {"leds",
       make<KeyboardLedControl>(uint8_t{0x0B}),
       {0x70, 0x70, 0x02, 0x22, 0x0B},
       " KeyboardLedControl : Header[0x70:0x70:02:0x22] Info: LedsOn[SCRNUMCOM]\n"},
      {"keyboard mode",
       make<KeyboardModeControl>(uint8_t{16}, uint8_t{13}),
       {0x70, 0x70, 0x03, 0x21, 16, 13},
       " KeyboardModeControl : Header[0x70:0x70:03:0x21] Info: Mode[SUN]Country[GB]\n"},
      {"unknown mode and country",
       make<KeyboardModeControl>(uint8_t{4}, uint8_t{14}),
       {0x70, 0x70, 0x03, 0x21, 4, 14},
       " KeyboardModeControl : Header[0x70:0x70:03:0x21] Info: Mode[]Country[]\n"},
      {"typematic",
       make<KeyboardTypematicRate>(uint8_t{0x2F}),
       {0x70, 0x70, 0x02, 0x23, 0x2F},
       " KeyboardTypematicRate : Header[0x70:0x70:02:0x23] Info: Rate[0x2F]\n"},
      {"mouse config",
       make<MouseConfigRequest>(),
       {0x70, 0x70, 0x01, 0x1D},
       " MouseConfigRequest : Header[0x70:0x70:01:0x1D] Info: None\n"},
      {"resync",
       make<MouseResyncCommand>(),
       {0x70, 0x70, 0x01, 0x2C},
       " MouseResyncCommand : Header[0x70:0x70:01:0x2C] Info: None\n"},
      {"confirm",
       make<MouseTransmitConfirm>(),
       {0x70, 0x70, 0x01, 0x2D},
       " MouseTransmitConfirm : Header[0x70:0x70:01:0x2D] Info: None\n"},
      {"mouse mode",
       make<MouseModeControl>(uint8_t{3}, true),
       {0x70, 0x70, 0x03, 0x28, 3, 1},
       " MouseModeControl : Header[0x70:0x70:03:0x28] Info: Type[3BTNINTELLI]Mouse[ENABLED]\n"},
      {"mouse off",
       make<MouseModeControl>(uint8_t{9}, false),
       {0x70, 0x70, 0x03, 0x28, 9, 0},
       " MouseModeControl : Header[0x70:0x70:03:0x28] Info: Type[OTHER]Mouse[NOT ENABLED]\n"},
      {"sample 100",
       make<MouseSampleControl>(uint8_t{100}),
       {0x70, 0x70, 0x02, 0x29, 100},
       " MouseSampleControl : Header[0x70:0x70:02:0x29] Info: Rate[100]\n"},
      {"sample 30",
       make<MouseSampleControl>(uint8_t{30}),
       {0x70, 0x70, 0x02, 0x29, 30},
       " MouseSampleControl : Header[0x70:0x70:02:0x29] Info: Rate[]\n"},
      {"resolution",
       make<MouseResolutionControl>(uint8_t{3}),
       {0x70, 0x70, 0x02, 0x2A, 3},
       " MouseResolutionControl : Header[0x70:0x70:02:0x2A] Info: Resolution[3]\n"},
      {"scale 2:1",
       make<MouseScaleControl>(false),
       {0x70, 0x70, 0x02, 0x2B, 0},
       " MouseScaleControl : Header[0x70:0x70:02:0x2B] Info: Scale[2TO1]\n"},
      {"ps2 status request",
       make<Ps2StatusRequest>(),
       {0x70, 0x70, 0x01, 0x10},
       " Ps2StatusRequest : Header[0x70:0x70:01:0x10] Info: None\n"},
      {"flush",
       make<Ps2FlushBuffers>(uint8_t{0xA3}),
       {0x70, 0x70, 0x02, 0x15, 0xA3},
       " Ps2FlushBuffers : Header[0x70:0x70:02:0x15] Info: Buffer[MOUSEKEYBOARD] "
       "Purpose[RESPONSEGET]\n"},
      {"power on",
       make<ServerPowerStatus>(true),
       {0x70, 0x70, 0x02, 0x14, 1},
       " ServerPowerStatus : Header[0x70:0x70:02:0x14] Info: Power[ON]\n"},
      {"tone",
       make<ToneRequest>(uint8_t{5}),
       {0x70, 0x70, 0x02, 0x42, 5},
       " ToneRequest : Header[0x70:0x70:02:0x42] Info: Tone[750Khz]\n"},
      {"data stream",
       make<Ps2DataStream>(Bytes{0x1B, 0x2C}, Bytes{0x0A, 0xF0, 0x3D}),
       {0x70, 0x70, 0x07, 0x18, 2, 0x1B, 0x2C, 0x0A, 0xF0, 0x3D},
       " Ps2DataStream    : Header[0x70:0x70:07:0x18] Info: MseBytes[2] Data(0x)[ 1B 2C A F0 3D "
       "]\n"},
      {"command stream",
       make<Ps2CommandStream>(Bytes{}, Bytes{0xED}),
       {0x70, 0x70, 0x03, 0x1E, 0, 0xED},
       " Ps2CommandStream    : Header[0x70:0x70:03:0x1E] Info: MseBytes[0] Data(0x)[ ED ]\n"},
      {"tone sequence",
       make<ToneSequenceRequest>(uint8_t{5}, Bytes{0, 8}),
       {0x70, 0x70, 0x04, 0x43, 5, 0, 8},
       " ToneSequenceRequest : Header[0x70:0x70:04:0x43] Info: Duration[5Tones [48Mhz][Stop]\n"},
      {"status response",
       make<Ps2StatusResponse>(Bytes{1, 17, 0x06, 0x2A, 4, 8, 0x09, 2, 200}),
       {0x70, 0x70, 0x0A, 0x11, 1, 17, 0x06, 0x2A, 4, 8, 0x09, 2, 200},
       " Ps2StatusResponse  :Header[0x70:0x70:10:0x11] Info:  Kbd <<Type[101_104]Mode[USB]"
       "LedsOn[NUMCAP]Rate[0x2A]Country[DE]>> Mse <<Type[USB]StatusOn[MSESCA]Resolution[2]"
       "Rate[200]>>\n"},
  };
  for (const FormCase& c : cases) {
    std::unique_ptr<Packet> packet = c.build();
    EXPECT_EQ(packet->toBytes(), c.wire) << c.what;
    EXPECT_EQ(infoOf(*packet), c.print) << c.what;
    // With mask 0 even the closing newline must be missing, so a packet that is not to be printed
    // leaves no blank line.
    EXPECT_EQ(infoOf(*packet, 0), "") << c.what;
  }
}

// The flag bytes 7, 0x40 and 0x80 all count as true. The first two must be written back as 1, as
// if the packet had been built from a bool; the third is checked through its print.
TEST(PeripheralPackets, FlagsAreReadAsZeroOrOne) {
  const Bytes mode = {0x70, 0x70, 0x03, 0x28, 2, 7};
  Built<MouseModeControl> mouse(mode.data(), mode.size());
  // Byte 4 is the mouse type, not a flag, and stays 2; byte 5 goes from 7 to 1.
  EXPECT_EQ(mouse.toBytes(), (Bytes{0x70, 0x70, 0x03, 0x28, 2, 1}));
  const Bytes scale = {0x70, 0x70, 0x02, 0x2B, 0x40};
  EXPECT_EQ(Built<MouseScaleControl>(scale.data(), scale.size()).toBytes().back(), 1);
  const Bytes power = {0x70, 0x70, 0x02, 0x14, 0x80};
  EXPECT_NE(infoOf(Built<ServerPowerStatus>(power.data(), power.size())).find("Power[ON]"),
            std::string::npos);
}

// The data kept is the smaller of what byte 2 claims (its value less 2) and what arrived after
// byte 4. With 0xFA the claim is 248 bytes but two arrived, so two are kept. With 0 the
// subtraction would go below zero, so the result must be empty although two bytes follow.
TEST(PeripheralPackets, ReceivedStreamsReadNoMoreThanWasReceived) {
  struct Case {
    const char* what;
    Bytes received;
    Bytes data;
  } cases[] = {
      {"whole", {0x70, 0x70, 0x05, 0x18, 1, 0xAA, 0xBB}, {0xAA, 0xBB}},
      {"length byte beyond the bytes", {0x70, 0x70, 0xFA, 0x18, 1, 0xAA, 0xBB}, {0xAA, 0xBB}},
      {"length byte 0", {0x70, 0x70, 0x00, 0x18, 1, 0xAA, 0xBB}, {}},
      {"length byte 1", {0x70, 0x70, 0x01, 0x18}, {}},
      {"header only", {0x70, 0x70, 0x03, 0x18}, {}},
  };
  for (const Case& c : cases) {
    Built<Ps2DataStream> stream(c.received.data(), c.received.size());
    EXPECT_EQ(stream.data(), c.data) << c.what;
    // The count byte belongs to the packet even when it was not received, so the size is never
    // below 5: the four bytes of the header-only row still give a five-byte packet.
    EXPECT_EQ(stream.getSize(), 5 + c.data.size()) << c.what;
    // The tone class is given the same bytes, command 0x18 included, to check that it limits its
    // data in the same way.
    ToneSequenceRequestZor tones(c.received.data(), c.received.size());
    EXPECT_EQ(tones.tones(), c.data) << c.what;
  }
}

TEST(PeripheralPackets, StreamsThatWouldNotFitAreRefused) {
  // Five bytes come before the data, so 125 + 125 data bytes make 255, the largest packet
  // accepted. One more byte makes 256 and is refused.
  const Bytes most(125, 0x11);
  EXPECT_EQ(Built<Ps2DataStream>(most, Bytes(125, 0x22)).getSize(), 255u);
  // The refusal's message is captured with this switch on. Debug is a shared instance, so the
  // switch is taken off again before the test ends.
  Debug::instance().addSwitch(CRITICAL_ERRORS);
  ::testing::internal::CaptureStdout();
  Built<Ps2DataStream> tooMuch(most, Bytes(126, 0x22));
  ToneSequenceRequestZor tooManyTones(9, Bytes(251, 0));
  // 256 mouse bytes are one more than the count byte can hold, and the count would wrap to 0. The
  // size limit refuses the packet first, so that count never goes out with data behind it.
  Built<Ps2CommandStream> tooManyMouseBytes(Bytes(256, 0), Bytes{});
  std::string output = ::testing::internal::GetCapturedStdout();
  Debug::instance().removeSwitch(CRITICAL_ERRORS);
  // A refused packet keeps its command but shrinks to the smallest body: length byte 2 and a zero
  // at byte 4. The tone sequence loses its duration of 9 in the same way.
  EXPECT_EQ(tooMuch.toBytes(), (Bytes{0x70, 0x70, 0x02, 0x18, 0}));
  EXPECT_EQ(tooManyTones.toBytes(), (Bytes{0x70, 0x70, 0x02, 0x43, 0}));
  EXPECT_EQ(tooManyMouseBytes.toBytes(), (Bytes{0x70, 0x70, 0x02, 0x1E, 0}));
  EXPECT_NE(output.find("out of bounds"), std::string::npos);
  EXPECT_EQ(ToneSequenceRequestZor(9, Bytes(250, 0)).getSize(), 255u);
}

TEST(PeripheralPackets, PeripheralStatusByteForByte) {
  // The packet takes its source Uid from the installed identity, so this must be in place before
  // status is built.
  InstalledObject<UnitIdentity> identity(FactoryUnit::kOwnUid, WideName("sw"));
  const Uid station(0x01, 0x1A, 0x0E, 0x00, 0x00, 0x03, 0x40, 0x10);
  Ps2PeripheralStatusZor status(station, {17, 0x04, 0x1F, 1, 0, 1, 2, 1, 60});
  Bytes wire = uidPacket(0xA9, station, FactoryUnit::kOwnUid, 20);
  wire.insert(wire.end(), {17, 0x04, 0x1F, 1, 0, 1, 2, 1, 60});
  // The length byte is 29 - 3 = 26. It is set by hand because uidPacket was asked for 20 bytes,
  // before the nine status bytes were appended.
  wire[2] = 26;
  EXPECT_EQ(status.toBytes(), wire);
  EXPECT_EQ(infoOf(status),
            " Ps2PeripheralStatus  :Header[0x60:0x60:26:0xA9] "
            "Dest[0x01:0x1A:0x0E:000003:0x40:0x10] Src[0x01:0x1A:0x0E:000001:0x20:0x10] "
            "Info: << Kbd Mode[USB]LedsOn[CAP]Rate[0x1F] >>MseStatus[YES]MsePrompt[NO]"
            "MseScaleNormal[YES]MseScrollDriverType[5 BUTTON]Resolution[1]Rate[60]>>\n");
  // Cut short: the missing status bytes read as 0.
  Ps2PeripheralStatusZor cut(wire.data(), 22);
  // The 22 bytes end after the first two status bytes, 17 and 0x04, so bytes 22 to 28 must come
  // out as 0. The length byte stays 26, because the packet is still written at its full size.
  EXPECT_EQ(cut.toBytes(), [&] {
    Bytes expected = wire;
    std::fill(expected.begin() + 22, expected.end(), 0);
    return expected;
  }());
}

// A unit with one station on port 3 and another on port 6. Tests feed it through unit_.receive and
// look up in unit_.sent what left on which port. GoogleTest builds a new fixture, and so a new
// unit_, for each test.
class PeripheralFactory : public ::testing::Test {
 protected:
  // The members below are initialised before this body runs, so the two Uids and unit_ are ready
  // to use here.
  PeripheralFactory() {
    unit_.db().addConnectedKiv(3, 1, kStation);
    unit_.db().addConnectedKiv(6, 1, kOtherStation);
  }

  // Lines from both debug switches land in one string, so a test that compares the whole string
  // also checks that no other line was printed.
  std::string receiveAndCapture(const Bytes& packet, PortNumber port) {
    Debug::instance().addSwitch(CRITICAL_ERRORS);
    Debug::instance().addSwitch(PAXON_LEVEL2);
    ::testing::internal::CaptureStdout();
    unit_.receive(packet, port);
    std::string output = ::testing::internal::GetCapturedStdout();
    Debug::instance().removeSwitch(CRITICAL_ERRORS);
    Debug::instance().removeSwitch(PAXON_LEVEL2);
    return output;
  }

  const Uid kStation{0x01, 0x1A, 0x0E, 0x00, 0x00, 0x03, 0x40, 0x10};
  const Uid kOtherStation{0x01, 0x1A, 0x0E, 0x00, 0x00, 0x06, 0x40, 0x10};
  FactoryUnit unit_{registerPeripheralPackets};
};

// The destination is the unit's own Uid, so the factory builds the packet, prints it and runs
// process(). Nothing may be sent, not even back to the station.
TEST_F(PeripheralFactory, StatusForThisSwitchIsPrintedAndOnlyNoted) {
  std::string output = receiveAndCapture(uidPacket(0xA9, FactoryUnit::kOwnUid, kStation, 29), 3);
  EXPECT_NE(output.find(" PFZor from stream :\n Ps2PeripheralStatus  :Header[0x60:0x60:26:0xA9]"),
            std::string::npos)
      << output;
  EXPECT_NE(output.find(" processing the Ps2PeripheralStatusZor packet (only done in kiv) /n\n"),
            std::string::npos)
      << output;
  EXPECT_EQ(unit_.sent.count(), 0u);
}

TEST_F(PeripheralFactory, StatusForAStationIsForwardedUnchanged) {
  // kOtherStation is connected on port 6, so the packet arriving on port 3 must leave there with
  // the same bytes. The count of 1 rules out a second copy on another port.
  const Bytes status = uidPacket(0xA9, kOtherStation, kStation, 29);
  unit_.receive(status, 3);
  EXPECT_EQ(unit_.sent.sentOn(6), std::vector<Bytes>{status});
  EXPECT_EQ(unit_.sent.count(), 1u);
}

TEST_F(PeripheralFactory, ToneSequenceFromAStationGoesRawToItsServerPort) {
  const Bytes tones = {0x70, 0x70, 0x04, 0x43, 5, 0, 8};
  // Joins station port 3 to server port 131. A tone packet carries no Uid, so the port it came in
  // on is what decides where it goes.
  unit_.db().addSwitch(3, 131);
  std::string output = receiveAndCapture(tones, 3);
  EXPECT_EQ(unit_.sent.sentOn(131), std::vector<Bytes>{tones});
  EXPECT_EQ(output, "") << output;

  // Not switched: nothing goes anywhere, and the switch-1 line says why.
  unit_.sent.clear();
  // Port 6 has a station but was joined to no server port. The record was cleared first, so the
  // count below is for this packet alone.
  output = receiveAndCapture(tones, 6);
  EXPECT_EQ(unit_.sent.count(), 0u);
  EXPECT_EQ(output, " PFZor::ToneSequenceRequest but No Switch from Port 0x6\n");
}

// Codes 0x43 and 0xA9 are not in the list, since the tests above show the factory handling them.
TEST_F(PeripheralFactory, TheOthersAreNotImplemented) {
  for (uint8_t command : {0x10, 0x11, 0x14, 0x15, 0x18, 0x1C, 0x1D, 0x1E, 0x20, 0x21, 0x22, 0x23,
                          0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x42}) {
    // Length byte 2 fits the five bytes sent, so it is the command code that decides the outcome.
    std::string output = receiveAndCapture({0x70, 0x70, 0x02, command, 0}, 3);
    std::ostringstream expected;
    // A stream writes a uint8_t as a character; the conversion to unsigned makes 0x1C appear as
    // 1C.
    expected << " PacketFactoryZor Error : Packet type 0x[" << std::hex << std::uppercase
             << unsigned{command} << "] Not Implemented yet\n";
    EXPECT_EQ(output, expected.str());
  }
  EXPECT_EQ(unit_.sent.count(), 0u);
}

}  // namespace
}  // namespace peripheral_packets_test
