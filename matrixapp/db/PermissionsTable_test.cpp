/*
 * Exercises the permissions table on a test flash unit: slot bytes, transfers, hotkeys, deletion,
 * the start-up scan, id wrap-around and power cuts. start() builds the user and rights tables anew
 * from what the unit holds, which stands for a restart. Tests that poke raw slot images must call
 * start() afterwards, because the scan is what brings them into the table. of() condenses one
 * user's records into a map, so that a whole state can be compared at once.
 */
#include "matrixapp/db/PermissionsTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "matrixapp/testing/DbTestValues.h"
#include "matrixapp/testing/FlashTestUnit.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Rights = PermissionsTable::RightsByServer;

// Only the sixth byte varies, so different numbers give different senders.
Uid sender(uint8_t n) { return Uid(0, 0, 0, 0, 0, n, 0x70, 0); }

// Lays the bytes out by hand instead of using PermissionsRecord, so a wrong offset there cannot
// hide. The eight server bytes match what server(serverByte) stores.
Bytes rightsImage(uint16_t permissionId, uint16_t userId, uint8_t serverByte, uint8_t rights,
                  uint8_t hotkey) {
  Bytes image = {uint8_t(permissionId),
                 uint8_t(permissionId >> 8),
                 uint8_t(userId),
                 uint8_t(userId >> 8),
                 1,
                 2,
                 3,
                 4,
                 5,
                 serverByte,
                 0x10,
                 7,
                 rights,
                 0x00,
                 hotkey};
  // The fill also sets byte 23, the marker, to 0xFF, which makes the record a live one.
  image.resize(24, 0xFF);
  return image;
}

// server byte -> (rights, hotkey) of one user, as the table holds them.
using UserRights = std::map<int, std::pair<uint32_t, uint32_t>>;

class PermissionsTableTest : public ::testing::Test {
 protected:
  PermissionsTableTest() { start(); }

  void start() {
    // The rights table holds a reference to the user table, so it has to go before the user table
    // is replaced.
    rights.reset();
    users = std::make_unique<UserTable>();
    users->init();
    rights = std::make_unique<PermissionsTable>(*users);
    rights->init();
  }

  void addUsers() {
    // The order of creation matters: the tests use 1 as the id of admin and 2 as the id of bob.
    ASSERT_TRUE(users->create(W("admin"), W("pw"), 15));
    ASSERT_TRUE(users->create(W("bob"), W("pw"), 1));
  }

  UserRights of(const char* name) {
    std::vector<Uid> servers;
    std::vector<uint32_t> values;
    rights->getUserRights(W(name), servers, values);
    UserRights result;
    for (size_t i = 0; i < servers.size(); ++i) {
      uint32_t hotkey = 0;
      // getUserRights returns no hotkeys, so they are looked up by trying the ids up to 1999. A
      // record with a higher id would show hotkey 0 here.
      for (uint16_t id = 1; id < 2000; ++id) {
        const PermissionsRecord* record = rights->find(id);
        if (record != nullptr && record->server == servers[i] &&
            users->getUserName(record->userId) == W(name)) {
          hotkey = record->hotkey;
        }
      }
      // Keyed by the one server byte the tests vary. Two records on one server would fall together
      // here, so a test looking for doubles has to compare the record count as well.
      result[servers[i].byte(5)] = {values[i], hotkey};
    }
    return result;
  }

  // Declared first so that it exists before the tables are started and is destroyed after them.
  FlashTestUnit unit{"0.001"};
  std::unique_ptr<UserTable> users;
  std::unique_ptr<PermissionsTable> rights;
};

TEST_F(PermissionsTableTest, RecordImageAsStored) {
  addUsers();
  const PermissionsRecord* record = rights->create(2, server(6), PermissionsRecord::POWER, 0, 5);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->permissionId, 1);
  // Permission id 1 and user id 2 with the low byte first, the server's eight bytes, rights 3,
  // second byte 0, hotkey 5, then 0xFF up to and including the marker.
  const Bytes expected = {0x01, 0x00, 0x02, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x10, 0x07,
                          0x03, 0x00, 0x05, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(unit.bytes(0x608000, 24), expected);
  // The restart reads the same bytes back through the image constructor.
  start();
  ASSERT_NE(rights->find(1), nullptr);
  EXPECT_EQ(rights->find(1)->server, server(6));
  EXPECT_EQ(rights->find(1)->hotkey, 5u);
}

TEST_F(PermissionsTableTest, TransferCollectsCallsOfOneSenderAndRefusesOthers) {
  addUsers();
  EXPECT_TRUE(rights->setUserRights(sender(1), W("bob"), {{server(1), 1}, {server(2), 2}}, false));
  // Refused because the transfer of sender 1 is still open.
  EXPECT_FALSE(rights->setUserRights(sender(2), W("bob"), {{server(3), 3}}, true));
  // An unknown user fails the call but does not end the transfer, even with `last` set.
  EXPECT_FALSE(rights->setUserRights(sender(1), W("nobody"), {{server(3), 3}}, true));
  EXPECT_EQ(rights->size(), 0u);
  // Server 2 was already sent with rights 2 in the first call, so the 4 sent here has no effect.
  EXPECT_TRUE(rights->setUserRights(sender(1), W("bob"), {{server(2), 4}, {server(3), 3}}, true));
  EXPECT_EQ(of("bob"), (UserRights{{1, {1, 0}}, {2, {2, 0}}, {3, {3, 0}}}));
  // The next transfer may come from anyone.
  EXPECT_TRUE(rights->setUserRights(sender(2), W("bob"), {{server(1), 0}}, true));
  EXPECT_EQ(of("bob"), (UserRights{{2, {2, 0}}, {3, {3, 0}}}));
}

TEST_F(PermissionsTableTest, AnAbandonedTransferStopsBlockingAfterTheTimeLimit) {
  addUsers();
  EXPECT_TRUE(rights->setUserRights(sender(1), W("bob"), {{server(1), 1}}, false));
  EXPECT_FALSE(rights->setUserRights(sender(2), W("bob"), {{server(2), 2}}, true));
  // The extra second is there because a pause of exactly the limit still blocks other senders.
  platform::env().sleepMs(PermissionsTable::TRANSFER_LIMIT_MS + 1000);
  EXPECT_TRUE(rights->setUserRights(sender(2), W("bob"), {{server(2), 2}}, true));
  // Server 1 must not appear: what sender 1 had collected was dropped with its transfer.
  EXPECT_EQ(of("bob"), (UserRights{{2, {2, 0}}}));
}

TEST_F(PermissionsTableTest, ApplyingRightsKeepsHotkeysAndWritesOnlyChanges) {
  addUsers();
  ASSERT_NE(rights->create(2, server(1), PermissionsRecord::VIEW, 0, 9), nullptr);
  ASSERT_NE(rights->create(2, server(2), PermissionsRecord::NORM, 0, 0), nullptr);
  ASSERT_NE(rights->create(2, server(3), PermissionsRecord::NORM, 0, 0), nullptr);
  const size_t writes = unit.flashWrites();
  EXPECT_TRUE(
      rights->setUserRights(sender(1), W("bob"), {{server(2), PermissionsRecord::NORM}}, true));
  // Server 2 already had these rights, so applying them again must not touch the flash.
  EXPECT_EQ(unit.flashWrites(), writes);

  EXPECT_TRUE(rights->setUserRights(sender(1), W("bob"),
                                    {{server(1), PermissionsRecord::POWER},
                                     {server(3), PermissionsRecord::NONE},
                                     {server(4), PermissionsRecord::NONE}},
                                    true));
  // Server 1 has its new rights with hotkey 9 kept, server 3 has lost its record, and server 4
  // never got one because NONE creates nothing.
  EXPECT_EQ(of("bob"), (UserRights{{1, {3, 9}}, {2, {2, 0}}}));
  // The three records created above took ids 1 to 3; the changed one was stored anew as id 4.
  EXPECT_EQ(rights->find(1), nullptr);
  EXPECT_NE(rights->find(4), nullptr);
  start();
  EXPECT_EQ(of("bob"), (UserRights{{1, {3, 9}}, {2, {2, 0}}}));
}

TEST_F(PermissionsTableTest, HotkeysForAdminAndForOtherUsers) {
  addUsers();
  ASSERT_NE(rights->create(1, server(1), PermissionsRecord::POWER, 0, 1), nullptr);
  ASSERT_NE(rights->create(2, server(1), PermissionsRecord::POWER, 0, 1), nullptr);
  ASSERT_NE(rights->create(2, server(2), PermissionsRecord::POWER, 0, 0), nullptr);

  // admin: a record with NONE is made for the new server, others go.
  EXPECT_TRUE(rights->setUserHotkeys(W("admin"), {server(5)}, {7}));
  EXPECT_EQ(of("admin"), (UserRights{{5, {0, 7}}}));

  // Others: only hotkeys of existing records change; unlisted ones drop to 0.
  EXPECT_TRUE(rights->setUserHotkeys(W("bob"), {server(2), server(9)}, {4, 5}));
  EXPECT_EQ(of("bob"), (UserRights{{1, {3, 0}}, {2, {3, 4}}}));
  std::vector<Uid> servers;
  std::vector<uint32_t> hotkeys;
  EXPECT_TRUE(rights->getUserHotkeys(W("bob"), servers, hotkeys));
  EXPECT_EQ(servers, std::vector<Uid>{server(2)});
  EXPECT_EQ(hotkeys, std::vector<uint32_t>{4});

  const std::vector<Uid> thirteen(13, server(2));
  // These three calls fail for different reasons: 13 entries exceed the limit of 12, the lists
  // differ in length, and the user is unknown. The comparison after them shows that none changed a
  // record.
  EXPECT_FALSE(rights->setUserHotkeys(W("bob"), thirteen, std::vector<uint32_t>(13, 1)));
  EXPECT_FALSE(rights->setUserHotkeys(W("bob"), {server(2)}, {}));
  EXPECT_FALSE(rights->setUserHotkeys(W("nobody"), {server(2)}, {1}));
  EXPECT_EQ(of("bob"), (UserRights{{1, {3, 0}}, {2, {3, 4}}}));
  EXPECT_TRUE(rights->setUserHotkeys(W("bob"), {}, {}));
  EXPECT_EQ(of("bob"), (UserRights{{1, {3, 0}}, {2, {3, 0}}}));
}

TEST_F(PermissionsTableTest, MoreThanTwelveStoredHotkeysAreClearedWhenRead) {
  addUsers();
  // Thirteen records with hotkeys 1 to 13, one more than may be stored for a user.
  for (uint8_t i = 1; i <= 13; ++i)
    ASSERT_NE(rights->create(2, server(i), PermissionsRecord::VIEW, 0, i), nullptr);
  std::vector<Uid> servers;
  std::vector<uint32_t> hotkeys;
  EXPECT_TRUE(rights->getUserHotkeys(W("bob"), servers, hotkeys));
  EXPECT_TRUE(servers.empty());
  EXPECT_TRUE(hotkeys.empty());
  // A second read finds no hotkeys left, which shows that the first one cleared the records and
  // not just its result.
  EXPECT_TRUE(rights->getUserHotkeys(W("bob"), servers, hotkeys));
  EXPECT_TRUE(servers.empty());
  // Clearing hotkeys keeps the records themselves and their rights.
  EXPECT_EQ(of("bob").size(), 13u);
}

TEST_F(PermissionsTableTest, DeletesByUserAndByServer) {
  addUsers();
  ASSERT_NE(rights->create(1, server(1), PermissionsRecord::VIEW, 0, 0), nullptr);
  ASSERT_NE(rights->create(2, server(1), PermissionsRecord::VIEW, 0, 0), nullptr);
  ASSERT_NE(rights->create(2, server(2), PermissionsRecord::VIEW, 0, 0), nullptr);
  EXPECT_TRUE(rights->deleteAllPermissions({server(1)}));
  // Server 1 had a record of each user and both are gone; bob's record on server 2 is left.
  EXPECT_EQ(rights->size(), 1u);
  EXPECT_TRUE(rights->deleteUserRights(W("bob")));
  EXPECT_FALSE(rights->deleteUserRights(W("nobody")));
  EXPECT_EQ(rights->size(), 0u);
  EXPECT_FALSE(rights->remove(1));
}

TEST_F(PermissionsTableTest, StartUpKeepsRecordsOfUnknownUsersAndOneRecordPerUserAndServer) {
  addUsers();
  unit.poke(0x608000, rightsImage(5, 9, 1, 1, 0));  // user 9 does not exist
  unit.poke(0x608018, rightsImage(6, 2, 2, 1, 0));  // bob, server 2, old
  unit.poke(0x608030, rightsImage(8, 2, 2, 3, 4));  // bob, server 2, newer
  start();
  EXPECT_NE(rights->find(5), nullptr);
  EXPECT_TRUE(rights->refersToUser(9));
  EXPECT_EQ(of("bob"), (UserRights{{2, {3, 4}}}));
  // Byte 23 of the second slot turns to 0x01 when the scan marks id 6 as deleted in favour of id
  // 8.
  EXPECT_EQ(unit.bytes(0x608018 + 23, 1), Bytes{0x01});
  EXPECT_NE(rights->create(2, server(3), PermissionsRecord::VIEW, 0, 0), nullptr);
  // The highest id met was 8, so the new record gets 9. It goes behind the three poked slots:
  // 0x608000 + 3 * 24 = 0x608048.
  EXPECT_EQ(rights->find(9)->address(), 0x608048u);
}

// Thousands of records, then the leftovers of interrupted changes behind
// them: a second record with a taken id, a newer and an older record of a
// user and server that already has one.
TEST_F(PermissionsTableTest, StartUpOverManyRecordsKeepsOneRecordPerIdAndPerUserAndServer) {
  constexpr int kRecords = 3000;
  const auto address = [](int slot) { return 0x608000u + 24u * static_cast<uint32_t>(slot); };
  // Ids run from 100 to 3099, which leaves 50 below and 9000 above for the leftovers.
  const auto idOf = [](int record) { return static_cast<uint16_t>(100 + record); };
  // Twelve users with 250 servers each, so no two of these records share both. Record 2000, for
  // example, is user 9 on server 0.
  const auto userOf = [](int record) { return static_cast<uint16_t>(1 + record / 250); };
  const auto serverOf = [](int record) { return static_cast<uint8_t>(record % 250); };
  Bytes region;
  for (int i = 0; i < kRecords; ++i) {
    const Bytes image = rightsImage(idOf(i), userOf(i), serverOf(i), 1, 0);
    region.insert(region.end(), image.begin(), image.end());
  }
  const struct {
    uint16_t id;
    int sameUserAndServerAs;
  } leftovers[] = {{idOf(10), 11}, {9000, 5}, {50, 2000}};
  for (const auto& leftover : leftovers) {
    const int like = leftover.sameUserAndServerAs;
    const Bytes image = rightsImage(leftover.id, userOf(like), serverOf(like), 3, 0);
    region.insert(region.end(), image.begin(), image.end());
  }
  unit.poke(0x608000, region);
  start();

  // One record is replaced by one leftover and the other two leftovers go, so the count stays the
  // same.
  EXPECT_EQ(rights->size(), static_cast<size_t>(kRecords));
  for (int i = 0; i < kRecords; ++i) {
    const PermissionsRecord* record = rights->find(idOf(i));
    if (i == 5) {
      EXPECT_EQ(record, nullptr);
    } else {
      ASSERT_NE(record, nullptr) << i;
      EXPECT_EQ(record->address(), address(i)) << i;
    }
  }
  EXPECT_EQ(rights->find(9000)->address(), address(kRecords + 1));
  EXPECT_EQ(rights->find(50), nullptr);
  const Bytes markers = unit.bytes(0x608000, size_t{24} * (kRecords + 3));
  for (int slot = 0; slot < kRecords + 3; ++slot) {
    // Slot 5 is the replaced record, and the first and third leftovers lie in slots 3000 and 3002.
    // Slot 3001 holds the surviving one and keeps its live marker.
    const bool retired = slot == 5 || slot == kRecords || slot == kRecords + 2;
    EXPECT_EQ(markers[24 * slot + 23], retired ? 0x01 : 0xFF) << slot;
  }
}

TEST_F(PermissionsTableTest, PermissionIdsWrapPastLiveIdsAndTheEndMarkerId) {
  addUsers();
  unit.poke(0x608000, rightsImage(0xFFFD, 2, 1, 1, 0));
  unit.poke(0x608018, rightsImage(1, 2, 2, 1, 0));
  start();
  EXPECT_EQ(rights->create(2, server(3), PermissionsRecord::VIEW, 0, 0)->permissionId, 0xFFFE);
  // After 0xFFFE the search passes over 0xFFFF, 0 and the live id 1, and arrives at 2.
  EXPECT_EQ(rights->create(2, server(4), PermissionsRecord::VIEW, 0, 0)->permissionId, 2);
}

// Every record of the user in a form one of `states` gives it (or absent
// where one of them has none), and one record per server.
::testing::AssertionResult eachRecordOldOrNew(const UserRights& after, size_t records,
                                              const std::vector<UserRights>& states) {
  // The map holds a server once, so a higher record count means that two records share a server.
  if (records != after.size()) return ::testing::AssertionFailure() << "a server holds two records";
  std::map<int, bool> servers;
  for (const UserRights& state : states) {
    for (const auto& entry : state) servers[entry.first] = true;
  }
  for (const auto& entry : servers) {
    bool allowed = false;
    // Servers are judged one by one, since a cut may fall between the changes of two servers
    // within one step and leave a mix that is none of the states as a whole.
    for (const UserRights& state : states) {
      auto inState = state.find(entry.first);
      auto inAfter = after.find(entry.first);
      const bool bothAbsent = inState == state.end() && inAfter == after.end();
      const bool same =
          inState != state.end() && inAfter != after.end() && inState->second == inAfter->second;
      allowed = allowed || bothAbsent || same;
    }
    if (!allowed)
      return ::testing::AssertionFailure() << "server " << entry.first << " in neither form";
  }
  return ::testing::AssertionSuccess();
}

// Rights changes under a power cut after every write: the reopened table
// holds every record in its old or its new form, none lost or doubled.
TEST_F(PermissionsTableTest, PowerCutAfterAnyWriteLosesNoRights) {
  using Step = std::pair<std::function<bool(PermissionsTable&)>, UserRights>;
  // Pairs a change with bob's rights after it. The first keeps hotkey 5 while the rights change,
  // the second takes that hotkey away and gives server 2 a 6, and the third removes the record for
  // server 3.
  const std::vector<Step> steps = {
      {[](PermissionsTable& t) {
         return t.setUserRights(sender(1), W("bob"), {{server(1), 3}}, true);
       },
       {{1, {3, 5}}, {2, {1, 0}}, {3, {2, 0}}}},
      {[](PermissionsTable& t) { return t.setUserHotkeys(W("bob"), {server(2)}, {6}); },
       {{1, {3, 0}}, {2, {1, 6}}, {3, {2, 0}}}},
      {[](PermissionsTable& t) {
         return t.setUserRights(sender(1), W("bob"), {{server(3), 0}}, true);
       },
       {{1, {3, 0}}, {2, {1, 6}}}},
  };
  for (unsigned cut = 0; cut <= 8; ++cut) {
    SCOPED_TRACE("power cut after write " + std::to_string(cut));
    unit.reset();
    start();
    addUsers();
    ASSERT_NE(rights->create(2, server(1), PermissionsRecord::VIEW, 0, 5), nullptr);
    ASSERT_NE(rights->create(2, server(2), PermissionsRecord::VIEW, 0, 0), nullptr);
    ASSERT_NE(rights->create(2, server(3), PermissionsRecord::NORM, 0, 0), nullptr);
    std::vector<UserRights> states = {of("bob")};
    for (const Step& step : steps) states.push_back(step.second);
    // Set after the records are made, so that the writes of the preparation do not count.
    unit.cutPowerAfterWrites(cut);
    // Results are ignored because steps behind the cut may fail; what counts is what the restart
    // finds.
    for (const Step& step : steps) step.first(*rights);
    // Faults end before the restart, so the scan can mark leftovers as deleted again.
    unit.clearFaults();
    start();
    std::vector<Uid> servers;
    std::vector<uint32_t> values;
    rights->getUserRights(W("bob"), servers, values);
    EXPECT_TRUE(eachRecordOldOrNew(of("bob"), servers.size(), states));
    // Eight writes are enough for all three steps, so here the final state itself is required and
    // not just one of the allowed forms.
    if (cut == 8) {
      EXPECT_EQ(of("bob"), states.back());
    }
  }
}

}  // namespace
