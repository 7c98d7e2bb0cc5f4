// Rights, hotkeys and server lists end to end: a real matrixapp with two
// stations on ports 1 and 2 and the management client on loopback, which
// the cluster list names as the management software (so its changes are
// admitted without commissioning). Unit time runs ten times faster, so a
// silent rights transfer (30 s of unit time) lapses within seconds.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include "sim/SimPackets.h"
#include "sim/SimUserStation.h"
#include "tests/matrixapp/ManagementClient.h"
#include "tests/matrixapp/MatrixAppProcess.h"

namespace e2e {
namespace rights_test {
namespace {

const Bytes kUnitUid = {0x01, 0x1A, 0x0E, 0x00, 0x00, 0x42, 0x20, 0x10};
const Bytes kManagement = {0, 0, 0, 0, 0, 0, 0x70, 0};
// The two pods differ in the sixth byte, 1 against 2, so kPodLow sorts first; the expected lists
// below depend on it.
const Bytes kPodLow = {0x01, 0x1A, 0x0E, 0x00, 0x00, 0x01, 0x10, 0x10};
const Bytes kPodHigh = {0x01, 0x1A, 0x0E, 0x00, 0x00, 0x02, 0x10, 0x10};
constexpr uint8_t kResult = 0x61;
constexpr uint8_t kUserData = 0x6C;
constexpr uint8_t kGotRights = 2;
constexpr uint8_t kErrorRights = 3;
// Real time for which a station is watched to show that nothing more arrives; at time_scale 0.1 it
// covers 10 s of unit time.
constexpr int kQuietMs = 1000;

using sim::joined;

// The header takes 20 bytes: length, 0xFF and command in four, then the two Uids of eight each.
// The length leaves out the first three bytes and is filled in last, once the size is known. The
// node packet in SetUp() has 20 bytes of fields, so 40 in all and a length of 37, sent as 0x00
// 0x25.
Bytes longPacket(uint8_t command, const Bytes& source, const Bytes& fields) {
  Bytes packet = joined({{0, 0, 0xFF, command}, kUnitUid, source, fields});
  packet[0] = static_cast<uint8_t>((packet.size() - 3) >> 8);
  packet[1] = static_cast<uint8_t>(packet.size() - 3);
  return packet;
}

Bytes right(const Bytes& server, uint8_t access) { return joined({server, {access, 0}}); }

// A part with `last` false leaves the transfer open, and one with `last` true closes it and brings
// the answer. The access is fixed at 2, which is why both pods read back with 2 after a transfer.
Bytes rightsPart(const Bytes& station, bool last, const Bytes& server) {
  return sim::addressedPacket(
      0x66, kUnitUid, station,
      joined({sim::nameField("alice"), {last ? uint8_t{1} : uint8_t{0}, 1}, right(server, 2)}));
}

// SetUp() begins commissioning with purpose 0 and ends it with 1; the result repeats the purpose,
// followed by 1.
Bytes database(uint8_t purpose) {
  return sim::addressedPacket(0x60, kUnitUid, kManagement, {purpose});
}

// Of the purposes used below, 1 reads alice's rights back in a 0x67 packet, while 5 reads and 4
// clears her hotkeys, both answered with 0x5F.
Bytes userData(const Bytes& source, uint8_t purpose) {
  return sim::addressedPacket(kUserData, kUnitUid, source,
                              joined({{purpose}, sim::nameField("alice")}));
}

class MatrixAppRights : public ::testing::Test {
 protected:
  void SetUp() override {
    // Written before the start, so that the program comes up with the Uid that the packets here
    // are addressed to.
    app_.writeEeprom(eeprom::kUid, kUnitUid);
    ASSERT_TRUE(app_.start() && app_.waitUntilUp(20000)) << app_.output();
    for (int port : {1, 2}) {
      auto station = std::make_unique<sim::SimUserStation>(app_.folder(), port);
      ASSERT_TRUE(station->plugIn());
      ASSERT_EQ(station->deliver(sim::devicePing()), BdtpAckCode::AckOk);
      // Both the echo of the station's ping and the unit's own ping are awaited, so this exchange
      // is over before a test sends anything.
      ASSERT_TRUE(station->waitFor(sim::command::kDeviceEcho));
      ASSERT_TRUE(station->waitFor(sim::command::kDevicePing));
      stations_.push_back(std::move(station));
    }
    client_ = std::make_unique<ManagementClient>();
    ASSERT_TRUE(client_->connected());
    // Commissioning, the client names its loopback address as node 1,
    // the management software, and creates alice; outside commissioning
    // its changes are then admitted as those of the cluster's management.
    ASSERT_EQ(ask(database(0), kResult), (Bytes{0, 1})) << app_.output();
    const Bytes node = joined({kManagement, {127, 0, 0, 1}, {0, 0, 0x26, 0x06}, {1, 0, 0, 0}});
    ASSERT_EQ(ask(longPacket(0x6E, kManagement, node), kResult), (Bytes{18, 1}));
    ASSERT_EQ(
        ask(sim::addressedPacket(0x62, kUnitUid, kManagement,
                                 joined({sim::nameField("alice"), sim::nameField("pw"), {1}})),
            kResult),
        (Bytes{7, 1}));
    ASSERT_EQ(ask(database(1), kResult), (Bytes{1, 1}));
  }

  // Bytes 20.. of the client's next packet of `command`; empty when none.
  Bytes ask(const Bytes& packet, uint8_t command) {
    if (!client_->send(packet)) return {};
    // Packets of other commands may come first, so up to 20 are read and those that do not match
    // are dropped. An empty receive ends the search at once.
    for (int i = 0; i < 20; ++i) {
      const Bytes got = client_->receive();
      if (got.empty()) return {};
      if (sim::commandOf(got) == command) return Bytes(got.begin() + 20, got.end());
    }
    return {};
  }
  // The purpose of the station's next DatabaseUserData; -1 when none.
  int userDataAnswer(sim::SimUserStation& station, int timeoutMs = 5000) {
    std::optional<Bytes> got = station.waitFor(kUserData, {}, timeoutMs);
    // 51 bytes are the 20 of the header, the purpose at offset 20 and 30 for the name. A packet of
    // another size gives -1, as silence does.
    return got && got->size() == 51 ? (*got)[20] : -1;
  }

  // Declared first and so destroyed last: the stations work in this unit's folder and must be gone
  // before it is removed.
  MatrixAppProcess app_{{{"server_ports", "16"}, {"station_ports", "16"}, {"time_scale", "0.1"}}};
  std::vector<std::unique_ptr<sim::SimUserStation>> stations_;
  std::unique_ptr<ManagementClient> client_;
};

TEST_F(MatrixAppRights, TheManagementSetsReadsAndClearsRightsAndHotkeys) {
  // Sent with the higher Uid first, so the ascending list read back shows that the unit sorts and
  // does not just return what it was given.
  const Bytes rights = joined({sim::nameField("alice"), right(kPodHigh, 3), right(kPodLow, 1)});
  EXPECT_EQ(ask(longPacket(0x67, kManagement, rights), kUserData),
            joined({{kGotRights}, sim::nameField("alice")}));
  EXPECT_EQ(ask(userData(kManagement, 1), 0x67),
            joined({sim::nameField("alice"), right(kPodLow, 1), right(kPodHigh, 3)}))
      << "GET RIGHTS in ascending Uid order";

  // After the name and a count come 12 entries of nine bytes, a pod Uid and one more byte. One is
  // filled here and the other 11 are zero, 99 bytes; with a count of 0 all 108 are zero.
  const Bytes hotkeys =
      joined({sim::nameField("alice"), {1}, kPodHigh, {5}, Bytes(size_t{11} * 9, 0)});
  EXPECT_EQ(ask(sim::addressedPacket(0x5F, kUnitUid, kManagement, hotkeys), kUserData),
            joined({{6}, sim::nameField("alice")}));
  EXPECT_EQ(ask(userData(kManagement, 5), 0x5F), hotkeys);
  const Bytes none = joined({sim::nameField("alice"), {0}, Bytes(size_t{12} * 9, 0)});
  // The clear request is answered with the emptied table itself; the read after it shows that the
  // table stays empty.
  EXPECT_EQ(ask(userData(kManagement, 4), 0x5F), none) << "CLEAR_HOTKEYS";
  EXPECT_EQ(ask(userData(kManagement, 5), 0x5F), none);

  const Bytes list = ask(sim::addressedPacket(0x60, kUnitUid, kManagement, {5}), 0x6B);
  EXPECT_TRUE(list.empty()) << "no pod: one long server list with no entry";
}

TEST_F(MatrixAppRights, AStationTransferIsAnsweredOnceAndBlocksOthersUntilItLapses) {
  sim::SimUserStation& first = *stations_[0];
  sim::SimUserStation& second = *stations_[1];
  // With `last` false this leaves the first station's transfer open, which is what the second
  // station then runs into.
  ASSERT_EQ(first.deliver(rightsPart(first.uid(), false, kPodLow)), BdtpAckCode::AckOk);
  // The link acknowledges before the dispatch thread acts on the packet.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_EQ(second.deliver(rightsPart(second.uid(), true, kPodHigh)), BdtpAckCode::AckOk);
  EXPECT_EQ(userDataAnswer(second), kErrorRights) << "another transfer is open";
  // The refused attempt has not disturbed the open transfer, which goes on. kPodHigh is sent twice
  // here but listed once in the read below, so a repeated server adds no second entry.
  ASSERT_EQ(first.deliver(rightsPart(first.uid(), false, kPodHigh)), BdtpAckCode::AckOk);
  ASSERT_EQ(first.deliver(rightsPart(first.uid(), true, kPodHigh)), BdtpAckCode::AckOk);
  EXPECT_EQ(userDataAnswer(first), kGotRights);
  EXPECT_EQ(userDataAnswer(first, kQuietMs), -1) << "one answer for the transfer";
  EXPECT_EQ(ask(userData(kManagement, 1), 0x67),
            joined({sim::nameField("alice"), right(kPodLow, 2), right(kPodHigh, 2)}));

  // This transfer is never finished. The second station's single part with `last` true opens and
  // closes its own, so it is answered straight away once the old one has lapsed.
  ASSERT_EQ(first.deliver(rightsPart(first.uid(), false, kPodLow)), BdtpAckCode::AckOk);
  std::this_thread::sleep_for(std::chrono::milliseconds(3500));  // 35 s of unit time
  ASSERT_EQ(second.deliver(rightsPart(second.uid(), true, kPodHigh)), BdtpAckCode::AckOk);
  EXPECT_EQ(userDataAnswer(second), kGotRights) << "the silent transfer lapsed";
}

TEST_F(MatrixAppRights, DeletedServersAreAnnouncedToTheOtherStationOnly) {
  // Both pods are granted so that the deletion has one entry to remove and one to leave alone.
  const Bytes rights = joined({sim::nameField("alice"), right(kPodHigh, 3), right(kPodLow, 1)});
  ASSERT_EQ(ask(longPacket(0x67, kManagement, rights), kUserData)[0], kGotRights);
  sim::SimUserStation& asker = *stations_[0];
  sim::SimUserStation& other = *stations_[1];
  ASSERT_EQ(asker.deliver(sim::addressedPacket(0x5E, kUnitUid, asker.uid(), kPodLow)),
            BdtpAckCode::AckOk);
  std::optional<Bytes> answer = asker.waitFor(kResult);
  ASSERT_TRUE(answer);
  EXPECT_EQ(Bytes(answer->begin() + 20, answer->end()), (Bytes{15, 1}));
  std::optional<Bytes> event = other.waitFor(0x96);
  ASSERT_TRUE(event) << app_.output();
  EXPECT_EQ((*event)[20], 28);
  // Bytes 4 to 11 hold the receiver's Uid, as in longPacket(), so the event is addressed to this
  // station itself.
  EXPECT_EQ(Bytes(event->begin() + 4, event->begin() + 12), other.uid());
  // Looks for the deleted Uid anywhere in the event, so the test does not depend on its offset.
  EXPECT_NE(std::search(event->begin(), event->end(), kPodLow.begin(), kPodLow.end()),
            event->end());
  // The first event has been taken by the wait above, so another one here would be a duplicate.
  EXPECT_FALSE(other.waitFor(0x96, {}, kQuietMs)) << "one event for one server";
  EXPECT_FALSE(asker.waitFor(0x96, {}, kQuietMs)) << "the asker is not told";
  // Only kPodLow is gone; kPodHigh keeps its access of 3.
  EXPECT_EQ(ask(userData(kManagement, 1), 0x67),
            joined({sim::nameField("alice"), right(kPodHigh, 3)}));
}

TEST_F(MatrixAppRights, AStationGetsTheServerListInFlaggedParts) {
  sim::SimUserStation& station = *stations_[0];
  ASSERT_EQ(station.deliver(sim::addressedPacket(0x60, kUnitUid, station.uid(), {5})),
            BdtpAckCode::AckOk);
  std::optional<Bytes> part = station.waitFor(0x6A);
  ASSERT_TRUE(part);
  // The part has 212 bytes although no pod is plugged in: 20 of header, the last flag, a zero byte
  // and 190 more.
  EXPECT_EQ(part->size(), 212u);
  EXPECT_EQ((*part)[20], 1) << "the only part is the last";
  EXPECT_EQ((*part)[21], 0);
}

}  // namespace
}  // namespace rights_test
}  // namespace e2e
