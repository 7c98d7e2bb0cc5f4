// The route packets byte for byte in both directions, their prints, and
// the sender facade's route operations.
#include "matrixapp/packets/route/RoutePackets.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "matrixapp/base/Debug.h"
#include "matrixapp/packets/PaxonHandlerZor.h"
#include "matrixapp/packets/route/CipReply.h"
#include "matrixapp/packets/route/CipStatus.h"
#include "matrixapp/packets/route/RouteAdd.h"
#include "matrixapp/packets/route/RouteAddDone.h"
#include "matrixapp/packets/route/RouteCodes.h"
#include "matrixapp/packets/route/RouteInfo.h"
#include "matrixapp/packets/route/RouteInfoCip.h"
#include "matrixapp/packets/route/RouteInfoPending.h"
#include "matrixapp/packets/route/RoutePod.h"
#include "matrixapp/packets/route/RouteRefuse.h"
#include "matrixapp/packets/route/RouteRemove.h"
#include "matrixapp/packets/route/RouteRemoveDone.h"
#include "matrixapp/packets/route/RouteRequest.h"
#include "matrixapp/packets/route/RouteUnlock.h"
#include "matrixapp/testing/FactoryUnit.h"

namespace route_packets_test {
namespace {

// The constructors that take no source Uid fill in this one, so it shows up as the source in
// several expected packets.
const Uid kOwn = FactoryUnit::kOwnUid;
// Bytes 3 to 5 are printed as one six-digit number: 0x00, 0x00, 0x03 here becomes 000003 in
// kStationText.
const Uid kStation(0x01, 0x1A, 0x0E, 0x00, 0x00, 0x03, 0x40, 0x10);
const Uid kPod(0x02, 0x1A, 0x0E, 0x00, 0x01, 0x23, 0x10, 0x10);
const Uid kSwitchA(0x03, 0x1A, 0x0E, 0x00, 0x00, 0x09, 0x20, 0x10);
const Uid kSwitchB(0x03, 0x1A, 0x0E, 0x00, 0x00, 0x0A, 0x20, 0x10);

const char* const kOwnText = "[0x01:0x1A:0x0E:000001:0x20:0x10]";
const char* const kStationText = "[0x01:0x1A:0x0E:000003:0x40:0x10]";
const char* const kPodText = "[0x02:0x1A:0x0E:000123:0x10:0x10]";

// The default mask 15 sets the four lowest bits, which selects the header, both Uids and the
// information part.
std::string printed(const Packet& packet, uint32_t mask = 15) {
  std::ostringstream out;
  packet.print(out, mask);
  return out.str();
}

// The Uid part as the prints show it, destination first.
std::string uids(const char* destination, const char* source) {
  return std::string(" Dest") + destination + " Src" + source;
}

const RoutePath kPath(0x01, 0x85, 0x03, 0x01);
// The path takes 8 bytes on the wire; the four unused hops are zeros.
const Bytes kPathBytes = {0x01, 0x85, 0x03, 0x01, 0, 0, 0, 0};

// One class: an object built from its fields, its wire form and its print.
struct Form {
  // A pointer to the base class lets one check serve every packet type through its virtual
  // methods.
  std::shared_ptr<Packet> packet;
  Bytes wire;
  std::string print;
};

// Calls the receiving constructor directly, without the command registry, so classes that are not
// registered can be tested too.
template <class Zor>
std::unique_ptr<Packet> fromWire(const Bytes& wire) {
  return std::make_unique<Zor>(wire.data(), wire.size());
}

class RoutePackets : public ::testing::Test {
 protected:
  // Every class: fields to bytes, bytes to the same bytes and print.
  void check(const Form& form, std::unique_ptr<Packet> (*build)(const Bytes&)) {
    // Names the failing form by its expected print, since one test may call this several times.
    SCOPED_TRACE(form.print);
    EXPECT_EQ(form.packet->toBytes(), form.wire);
    // Ties getSize() to the bytes really written, as toBytes() alone would not show that the two
    // agree.
    EXPECT_EQ(form.packet->getSize(), form.wire.size());
    EXPECT_EQ(printed(*form.packet), form.print);
    std::unique_ptr<Packet> received = build(form.wire);
    // Writing the received packet again shows that each field was read from the place it is
    // written to.
    EXPECT_EQ(received->toBytes(), form.wire);
    EXPECT_EQ(printed(*received), form.print);
  }

  // Made anew for each test, with the route family registered; it also records what the facade
  // sends.
  FactoryUnit unit_{registerRoutePackets};
};

TEST_F(RoutePackets, RequestAndPodInformationCarryTheTwoModes) {
  // The length is 4 + 8 + 8 + 2 = 22 bytes, less 3, so 0x13; the print shows it in decimal as 19.
  check({std::make_shared<RouteRequestZor>(kPod, kStation, RouteMode::SHARED, RouteMode::PRIVATE),
         concat({{0x60, 0x60, 0x13, 0x50}, uidBytes(kPod), uidBytes(kStation), {0x01, 0x02}}),
         " RouteRequest Header[0x60:0x60:19:0x50]" + uids(kPodText, kStationText) +
             " Info: Keymse[SHARED] Video[PRIVATE]\n"},
        fromWire<RouteRequestZor>);
  // The two spaces after "Info:" are intended: one ends the head, the other starts the modes.
  check({std::make_shared<RouteInfoCipZor>(kStation, kPod, RouteMode::BIOS, RouteMode::NONE),
         concat({{0x60, 0x60, 0x13, 0x51}, uidBytes(kStation), uidBytes(kPod), {0x03, 0x00}}),
         " RouteInfoCip    : Header[0x60:0x60:19:0x51]" + uids(kStationText, kPodText) +
             " Info:  Keymse[BIOS] Video[NONE]\n"},
        fromWire<RouteInfoCipZor>);
}

TEST_F(RoutePackets, InformationAndConfirmationCarryThePathAndTheModes) {
  // With the 8 path bytes the packet has 30 bytes, so the length byte is 0x1B, printed as 27. The
  // route ends its own line, which puts the modes on the next.
  check(
      {std::make_shared<RouteInfoZor>(kStation, kPod, kPath, RouteMode::SHARED, RouteMode::SHARED),
       concat({{0x60, 0x60, 0x1B, 0x52},
               uidBytes(kStation),
               uidBytes(kPod),
               kPathBytes,
               {0x01, 0x01}}),
       " RouteInfo    : Header[0x60:0x60:27:0x52]" + uids(kStationText, kPodText) +
           " Info:  Route[0x01, 0x85, 0x03, 0x01]\n Keymse[SHARED] Video[SHARED]\n"},
      fromWire<RouteInfoZor>);
  // Video mode 9 is not in the table: it goes out as 0x09 and prints as empty brackets.
  check({std::make_shared<RouteAddZor>(kPod, kStation, kPath, RouteMode::PRIVATE, 9),
         concat({{0x60, 0x60, 0x1B, 0x58},
                 uidBytes(kPod),
                 uidBytes(kStation),
                 kPathBytes,
                 {0x02, 0x09}}),
         " RouteAdd         : Header[0x60:0x60:27:0x58]" + uids(kPodText, kStationText) +
             " Info:  Route[0x01, 0x85, 0x03, 0x01]\n Keymse[PRIVATE] Video[]\n"},
        fromWire<RouteAddZor>);
}

TEST_F(RoutePackets, RefusalCarriesModeReasonStationAndPod) {
  // The station is both destination and subject, so its Uid appears twice. The 38 bytes give the
  // length byte 0x23.
  check({std::make_shared<RouteRefuseZor>(kStation, RouteMode::PRIVATE, RouteRefuseReason::ZOR_BUSY,
                                          kStation, kPod),
         concat({{0x60, 0x60, 0x23, 0x53},
                 uidBytes(kStation),
                 uidBytes(kOwn),
                 {0x02, 0x07},
                 uidBytes(kStation),
                 uidBytes(kPod)}),
         " RouteRefuse    : Header[0x60:0x60:35:0x53]" + uids(kStationText, kOwnText) +
             " Info: Keymse[PRIVATE] Reason[ZOR BUSY] Kiv " + kStationText + " Cip " + kPodText +
             "\n"},
        fromWire<RouteRefuseZor>);
  // Reason 4 has no name.
  const RouteRefuseZor four(kStation, RouteMode::NONE, 4, kStation, kPod);
  EXPECT_NE(printed(four).find("Keymse[NONE] Reason[] Kiv "), std::string::npos);
}

TEST_F(RoutePackets, PendingAndUnlockEndTheirPrintWithoutALineEnd) {
  // The time 200 is above 127, so it would come back negative from a signed byte.
  check({std::make_shared<RouteInfoPendingZor>(kStation, 200),
         concat({{0x60, 0x60, 0x12, 0x54}, uidBytes(kStation), uidBytes(kOwn), {200}}),
         " RouteInfoPending : Header[0x60:0x60:18:0x54]" + uids(kStationText, kOwnText) +
             " Info: Time[200]"},
        fromWire<RouteInfoPendingZor>);
  check({std::make_shared<RouteUnlockZor>(kPod),
         concat({{0x60, 0x60, 0x12, 0x55}, uidBytes(kPod), uidBytes(kOwn), {0x00}}),
         " RouteUnlock     : Header[0x60:0x60:18:0x55]" + uids(kPodText, kOwnText) + " Info: None"},
        fromWire<RouteUnlockZor>);
  // The reserved byte of a received unlock is not sent again.
  Bytes wire = concat({{0x60, 0x60, 0x12, 0x55}, uidBytes(kPod), uidBytes(kOwn), {0x5A}});
  // The header and Uids are the same as above; only the last byte differs, 0x5A in and 0x00 out.
  EXPECT_EQ(RouteUnlockZor(wire.data(), wire.size()).toBytes().back(), 0x00);
}

TEST_F(RoutePackets, RemovalsCarryStationAndPod) {
  // The pod is the destination and also the last Uid; the station comes before it in the body. The
  // 36 bytes give the length byte 0x21.
  check({std::make_shared<RouteRemoveZor>(kPod, kStation, kPod),
         concat({{0x60, 0x60, 0x21, 0x56},
                 uidBytes(kPod),
                 uidBytes(kOwn),
                 uidBytes(kStation),
                 uidBytes(kPod)}),
         " RouteRemove       : Header[0x60:0x60:33:0x56]" + uids(kPodText, kOwnText) +
             " Info: Kiv(s) " + kStationText + " Cip " + kPodText + "\n"},
        fromWire<RouteRemoveZor>);
  // Same body as the removal above, but with command 0x5D and a switch as destination, which keeps
  // the destination distinct from the pod in the body.
  check({std::make_shared<RouteRemoveDoneZor>(kSwitchA, kStation, kPod),
         concat({{0x60, 0x60, 0x21, 0x5D},
                 uidBytes(kSwitchA),
                 uidBytes(kOwn),
                 uidBytes(kStation),
                 uidBytes(kPod)}),
         " RouteRemoveDone : Header[0x60:0x60:33:0x5D] Dest[0x03:0x1A:0x0E:000009:0x20:0x10] Src" +
             std::string(kOwnText) + " Info: Kiv " + kStationText + " Cip " + kPodText + "\n"},
        fromWire<RouteRemoveDoneZor>);
}

TEST_F(RoutePackets, CompletedRouteReportCarriesThreeSwitchesAndThePod) {
  // The third place stays an empty Uid, as for a route through two switches. It is still written
  // as 8 zero bytes, so the pod's Uid keeps its offset.
  const RouteAddDone::SwitchUids switches = {kSwitchA, kSwitchB, Uid()};
  check({std::make_shared<RouteAddDoneZor>(kSwitchA, kPath, RouteMode::SHARED, RouteMode::BIOS,
                                           switches, kPod),
         concat({{0x60, 0x60, 0x3B, 0x5C},
                 uidBytes(kSwitchA),
                 uidBytes(kOwn),
                 kPathBytes,
                 {0x01, 0x03},
                 uidBytes(kSwitchA),
                 uidBytes(kSwitchB),
                 Bytes(8, 0),
                 uidBytes(kPod)}),
         " RouteAddDone : Header[0x60:0x60:59:0x5C] Dest[0x03:0x1A:0x0E:000009:0x20:0x10] Src" +
             std::string(kOwnText) +
             " Info:  Route[0x01, 0x85, 0x03, 0x01]\n Keymse[SHARED] Video[BIOS] Zor Uids"
             "[0x03:0x1A:0x0E:000009:0x20:0x10] [0x03:0x1A:0x0E:00000A:0x20:0x10] "
             "[0x00:0x00:0x00:000000:0x00:0x00]] Cip Uid" +
             kPodText + "\n"},
        fromWire<RouteAddDoneZor>);
}

TEST_F(RoutePackets, PodPurposesPrintTheirNames) {
  check({std::make_shared<RoutePodZor>(kStation, kPod, RoutePodPurpose::MATING_CALL),
         concat({{0x60, 0x60, 0x12, 0x57}, uidBytes(kStation), uidBytes(kPod), {0x99}}),
         " RoutePod: Header[0x60:0x60:18:0x57]" + uids(kStationText, kPodText) +
             " Info: Purpose[MATING CALL]\n"},
        fromWire<RoutePodZor>);
  // 0x42 stands for a purpose outside the table and must print an empty name.
  const struct {
    int32_t purpose;
    const char* name;
  } names[] = {{0x00, "NO ACTIVE USER"}, {0x01, "PORT1 ACTIVE"},  {0x02, "PORT2 ACTIVE"},
               {0x11, "GRANTED PORT1"},  {0x12, "GRANTED PORT2"}, {0x42, ""}};
  for (const auto& n : names) {
    // With the information part alone there is no header between the prefix and " Info:", hence
    // the two spaces.
    EXPECT_EQ(printed(RoutePodZor(kStation, kPod, n.purpose), PacketPrintMask::INFO),
              std::string(" RoutePod:  Info: Purpose[") + n.name + "]\n");
  }
}

TEST_F(RoutePackets, PodStateExchangeHasNoUids) {
  // The query form: one argument gives the action, and the other three bytes are filled with 0xFF.
  // The 8 bytes give the length byte 0x05, printed with two digits.
  check({std::make_shared<CipStatusZor>(GET),
         {0x60, 0x60, 0x05, 0x5A, 0x01, 0xFF, 0xFF, 0xFF},
         " CipStatus       : Header[0x60:0x60:05:0x5A] Info: Action[GET] Lock[NoChange] "
         "Mode[NoChange] Count[255]\n"},
        fromWire<CipStatusZor>);
  // The set form: three arguments, with the action byte 0x00 added in front.
  check({std::make_shared<CipStatusZor>(PodInputState::PORT1, PodInputState::PORT2, 3),
         {0x60, 0x60, 0x05, 0x5A, 0x00, 0x01, 0x02, 0x03},
         " CipStatus       : Header[0x60:0x60:05:0x5A] Info: Action[SET] Lock[Port1] Mode[Port2] "
         "Count[3]\n"},
        fromWire<CipStatusZor>);
  // Mode 7 has no name, yet its byte is sent; the count is a plain number, so 255 prints as such
  // and not as a name.
  check({std::make_shared<CipReplyZor>(PodInputState::NONE, PodInputState::PORT2, 7, 255),
         {0x60, 0x60, 0x05, 0x5B, 0x00, 0x02, 0x07, 0xFF},
         " CipReply        : Header[0x60:0x60:05:0x5B] Info: Lock[None] Active[Port2] Mode[] "
         "Count[255]\n"},
        fromWire<CipReplyZor>);
}

TEST_F(RoutePackets, ShortPacketsReadTheirMissingBytesAsZero) {
  // The length byte announces 30 bytes but only 21 are there, so reading has to go by the size
  // passed in.
  const Bytes cut = concat({{0x60, 0x60, 0x1B, 0x52}, uidBytes(kStation), uidBytes(kPod), {0x81}});
  const RouteInfoZor info(cut.data(), cut.size());
  // The seven missing hops read as 0 and are not shown as hops.
  EXPECT_EQ(info.path().toString(), "[0x81]");
  EXPECT_EQ(info.keymse(), 0);
  // Just the 4 header bytes, the least a receiving constructor accepts; all Uids and codes are
  // missing.
  const Bytes header = {0x60, 0x60, 0x23, 0x53};
  const RouteRefuseZor refuse(header.data(), header.size());
  EXPECT_FALSE(refuse.kiv().isValid());
  EXPECT_EQ(refuse.reason(), 0);
  // Five of eight bytes: the lock is there, while active, mode and count are filled with zeros
  // when the packet is written again.
  const Bytes status = {0x60, 0x60, 0x05, 0x5B, 0x01};
  EXPECT_EQ(CipReplyZor(status.data(), status.size()).toBytes(),
            (Bytes{0x60, 0x60, 0x05, 0x5B, 0x01, 0, 0, 0}));
}

TEST_F(RoutePackets, ValuesOutsideTheTablesAreCarriedUnchanged) {
  const Bytes wire =
      concat({{0x60, 0x60, 0x13, 0x50}, uidBytes(kPod), uidBytes(kStation), {0x17, 0xFE}});
  const RouteRequestZor request(wire.data(), wire.size());
  EXPECT_EQ(request.keymse(), 0x17);
  EXPECT_EQ(request.toBytes(), wire);
  EXPECT_NE(printed(request).find(" Info: Keymse[] Video[]\n"), std::string::npos);
}

TEST_F(RoutePackets, PrintsShowOnlyWhatTheMaskSelects) {
  const RouteRequestZor request(kPod, kStation, RouteMode::NONE, RouteMode::NONE);
  // With no part selected even the prefix and the line end are left out.
  EXPECT_EQ(printed(request, 0), "");
  EXPECT_EQ(printed(request, PacketPrintMask::HEADER), " RouteRequest Header[0x60:0x60:19:0x50]\n");
  // This packet has no Uids, so asking for the destination leaves the prefix and the line end.
  EXPECT_EQ(printed(CipReplyZor(0, 0, 0, 0), PacketPrintMask::DEST_UID), " CipReply        : \n");
}

// The facade's operations as the wire shows them.
TEST_F(RoutePackets, SenderFacadeBuildsEachRoutePacket) {
  // Port 133 plays the pod's side and port 3 the station's. The order of the calls matters,
  // because the packets are checked below by their place in the list of their port.
  PaxonHandlerZor& facade = PaxonHandlerZor::instance();
  facade.sendRouteRequest(133, kPod, kStation, RouteMode::SHARED, RouteMode::SHARED);
  facade.sendRouteInfo(3, kStation, kPod, kPath, RouteMode::SHARED, RouteMode::PRIVATE);
  facade.sendRouteRefuse(3, kStation, RouteMode::SHARED, RouteRefuseReason::PATH_IS_BUSY, kStation,
                         kPod);
  // No time is passed, so the facade supplies it; the last byte is checked below.
  facade.sendRouteInfoPending(3, kStation);
  facade.sendRouteUnlock(133, kPod);
  facade.sendRouteRemove(133, kPod, kStation, kPod);
  // The last argument is the pod's input, 1 or 2, which the facade turns into purpose 0x11 or
  // 0x12.
  facade.sendRoutePodGranted(3, kStation, kPod, 1);
  facade.sendRoutePodGranted(3, kStation, kPod, 2);
  facade.sendRoutePodMatingCall(133, kPod, kStation);
  facade.sendRoutePodNoActiveUser(3, kStation, kPod);
  // A path whose second hop is 0, so only 0x01 appears on the wire and zeros follow.
  facade.sendRouteAdd(133, kPod, kStation, RoutePath(0x01, 0), RouteMode::SHARED,
                      RouteMode::SHARED);
  facade.sendCipStatus(133, GET);

  const std::vector<Bytes> toPod = unit_.sent.sentOn(133);
  // An ASSERT, not an EXPECT: it ends the test before a missing packet could make the indexes
  // below run past the end.
  ASSERT_EQ(toPod.size(), 6u);
  // Comparing with the packet class is enough here, since the tests above pin that class to its
  // bytes.
  EXPECT_EQ(toPod[0], RouteRequestZor(kPod, kStation, 1, 1).toBytes());
  EXPECT_EQ(toPod[1], RouteUnlockZor(kPod).toBytes());
  EXPECT_EQ(toPod[2], RouteRemoveZor(kPod, kStation, kPod).toBytes());
  // Written out in bytes, because the purpose 0x99 is chosen by the facade and not by the caller.
  EXPECT_EQ(toPod[3],
            concat({{0x60, 0x60, 0x12, 0x57}, uidBytes(kPod), uidBytes(kStation), {0x99}}));
  EXPECT_EQ(toPod[4], concat({{0x60, 0x60, 0x1B, 0x58},
                              uidBytes(kPod),
                              uidBytes(kStation),
                              {0x01, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x01}}));
  // The one-argument form: action GET is 0x01, and lock, mode and count are 0xFF.
  EXPECT_EQ(toPod[5], (Bytes{0x60, 0x60, 0x05, 0x5A, 0x01, 0xFF, 0xFF, 0xFF}));

  const std::vector<Bytes> toStation = unit_.sent.sentOn(3);
  ASSERT_EQ(toStation.size(), 6u);
  EXPECT_EQ(toStation[0], RouteInfoZor(kStation, kPod, kPath, 1, 2).toBytes());
  // Reason 6 is PATH_IS_BUSY.
  EXPECT_EQ(toStation[1], RouteRefuseZor(kStation, 1, 6, kStation, kPod).toBytes());
  EXPECT_EQ(toStation[2].back(), 3) << "pending time";
  // The part the three pod packets share; only the purpose byte added to it differs.
  const Bytes pod = concat({{0x60, 0x60, 0x12, 0x57}, uidBytes(kStation), uidBytes(kPod)});
  EXPECT_EQ(toStation[3], concat({pod, {0x11}}));
  EXPECT_EQ(toStation[4], concat({pod, {0x12}}));
  EXPECT_EQ(toStation[5], concat({pod, {0x00}}));
}

TEST_F(RoutePackets, AGrantToADestinationOfFamilyZeroIsAlsoPrintedAsAnError) {
  // The diagnostic appears only while this switch is on, so it is set before the sends.
  Debug::instance().addSwitch(CRITICAL_ERRORS);
  testing::internal::CaptureStdout();
  // An empty Uid has family 0, which triggers the print; the next call, to a real station, must
  // not.
  PaxonHandlerZor::instance().sendRoutePodGranted(3, Uid(), kPod, 1);
  PaxonHandlerZor::instance().sendRoutePodGranted(3, kStation, kPod, 1);
  const std::string out = testing::internal::GetCapturedStdout();
  // Debug is shared by all tests, so a switch left on would carry over into the next one.
  Debug::instance().removeSwitch(CRITICAL_ERRORS);
  EXPECT_NE(out.find(" RoutePod: "), std::string::npos);
  // The first and last match are the same place, so there is exactly one print for the two grants.
  EXPECT_EQ(out.find(" RoutePod: "), out.rfind(" RoutePod: ")) << "printed once";
  // The print does not stop the sending: both grants went out on port 3.
  EXPECT_EQ(unit_.sent.sentOn(3).size(), 2u);
}

}  // namespace
}  // namespace route_packets_test
