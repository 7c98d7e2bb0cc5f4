/*
 * Runs PersistDB against a simulated flash and checks both its answers and the exact bytes and
 * write counts left behind. A restart is played by destroying one PersistDB and calling init on
 * another over the same unit, so whatever the second one knows must have come from flash. The
 * cases cover the magic word, the first start, the user limit, rights that outlive their user,
 * node roles and use from several threads.
 */
#include "matrixapp/db/PersistDB.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "matrixapp/testing/DbTestValues.h"
#include "matrixapp/testing/FlashTestUnit.h"

namespace {

using Bytes = std::vector<uint8_t>;

// GoogleTest builds a new fixture for each test, so no flash content passes from one test to the
// next.
class PersistDBTest : public ::testing::Test {
 protected:
  FlashTestUnit unit;
};

TEST_F(PersistDBTest, MagicWordErasesTheWholeAreaInEightPieces) {
  unit.poke(0x600000, {0x12, 0x34, 0x56, 0x78, 0x00});
  // The last byte of the area, followed by the neighbours on either side, which have to survive.
  unit.poke(0x7FFFFF, {0x00});
  unit.poke(0x5FFFFF, {0x00});
  unit.poke(0x800000, {0x00});
  PersistDB db;
  EXPECT_TRUE(db.checkMagic());
  EXPECT_EQ(unit.bytes(0x600000, 0x200000), Bytes(0x200000, 0xFF));
  // 0x200000 bytes in 8 writes makes 0x40000 bytes a piece.
  EXPECT_EQ(unit.flashWrites(), 8u);
  EXPECT_EQ(unit.flashBytesWritten(), 0x200000u);
  EXPECT_EQ(unit.bytes(0x5FFFFF, 1), Bytes{0x00});
  EXPECT_EQ(unit.bytes(0x800000, 1), Bytes{0x00});
}

TEST_F(PersistDBTest, AnyOtherWordLeavesTheAreaAlone) {
  PersistDB db;
  // One wrong last byte, the magic word in reverse byte order, and erased flash.
  for (const Bytes& word : {Bytes{0x12, 0x34, 0x56, 0x79}, Bytes{0x78, 0x56, 0x34, 0x12},
                            Bytes{0xFF, 0xFF, 0xFF, 0xFF}}) {
    unit.poke(0x600000, word);
    EXPECT_FALSE(db.checkMagic());
    EXPECT_EQ(unit.bytes(0x600000, 4), word);
  }
  unit.failReads(0, 1);
  EXPECT_FALSE(db.checkMagic());
  // Bytes placed with poke do not count as flash writes, so 0 means checkMagic wrote nothing.
  EXPECT_EQ(unit.flashWrites(), 0u);
}

}  // namespace

namespace {

// Number of rights records of an existing user.
size_t rightsCount(PersistDB& db, const char* name) {
  std::vector<Uid> servers;
  std::vector<uint32_t> rights;
  // A user without rights must still give true with empty lists. EXPECT marks the test as failed
  // but lets it go on.
  EXPECT_TRUE(db.getUserRights(WideName(name), servers, rights));
  return servers.size();
}

// Builds the 90-byte slot expected for the administrator. Characters take two bytes, low byte
// first: the name starts at 3 ('a' at 3, 'd' at 5) and the password at 33. The high bytes stay 0,
// so this works for ASCII only.
Bytes adminImage(const char* password) {
  Bytes image(90, 0x00);
  image[0] = 0x01;
  const char* name = "admin";
  for (size_t i = 0; name[i] != 0; ++i) image[3 + 2 * i] = static_cast<uint8_t>(name[i]);
  for (size_t i = 0; password[i] != 0; ++i) image[33 + 2 * i] = static_cast<uint8_t>(password[i]);
  image[62] = 15;
  const Bytes settings = {0x05, 0x01, 0x07, 0x05, 0x91, 0x00, 0x07};
  std::copy(settings.begin(), settings.end(), image.begin() + 63);
  // The settings end at byte 69; the rest of the slot is expected as erased flash, 0xFF.
  std::fill(image.begin() + 70, image.end(), 0xFF);
  return image;
}

TEST_F(PersistDBTest, FirstStartStoresOnlyTheAdministrator) {
  {
    PersistDB db;
    ASSERT_TRUE(db.init());
    EXPECT_FALSE(db.isMaster());
    EXPECT_EQ(db.getTorvikIp(), 0u);
    EXPECT_EQ(db.getMasterIp(), 0u);
    EXPECT_EQ(db.getNodeCount(), 0u);
    EXPECT_EQ(db.loginUser(W("admin"), W("%%%%%%")), 1);
  }
  // Comparing the whole area shows that init left nothing but this one slot.
  Bytes expected(0x200000, 0xFF);
  const Bytes admin = adminImage("%%%%%%");
  std::copy(admin.begin(), admin.end(), expected.begin());
  EXPECT_EQ(unit.bytes(0x600000, 0x200000), expected);

  const size_t writes = unit.flashWrites();
  {
    PersistDB db;
    db.init();
    EXPECT_TRUE(db.updateUser(W("admin"), W("admin"), W("changed"), 15));
  }
  // The second init and the update together come to two writes, so a start that stored the
  // administrator again would show up here.
  EXPECT_EQ(unit.flashWrites(), writes + 2);
  PersistDB db;
  db.init();
  EXPECT_EQ(db.loginUser(W("admin"), W("changed")), 1);
  // 2 is "wrong password": another init must not bring the default back.
  EXPECT_EQ(db.loginUser(W("admin"), W("%%%%%%")), 2);
}

TEST_F(PersistDBTest, InitialAdministratorPasswordIsASettingOfTheUnit) {
  std::filesystem::create_directories(unit.folder() + "/etc/matrixapp");
  // The unit's folder stands in for the root directory, and the file must exist before init reads
  // it. The newline must not end up in the password.
  std::ofstream(unit.folder() + "/etc/matrixapp/initial_admin_password") << "Fresh1\n";
  PersistDB db;
  db.init();
  EXPECT_EQ(unit.bytes(0x600000, 90), adminImage("Fresh1"));
}

TEST_F(PersistDBTest, UserLimitAndMissingUsers) {
  PersistDB db;
  db.init();
  // u1 to u293 and the administrator make 294 users; "last" below is number 295, which is
  // MAX_USERS.
  for (int i = 1; i < 294; ++i)
    ASSERT_TRUE(db.createUser(WideName("u" + std::to_string(i)), W("pw"), 1)) << i;
  EXPECT_FALSE(db.isClearRequired(true, 0));
  ASSERT_TRUE(db.createUser(W("last"), W("pw"), 1));
  const size_t writes = unit.flashWrites();
  EXPECT_FALSE(db.createUser(W("extra"), W("pw"), 1));
  EXPECT_FALSE(db.deleteUser(W("nobody")));
  // Neither refused call may touch the flash.
  EXPECT_EQ(unit.flashWrites(), writes);
  EXPECT_TRUE(db.isClearRequired(true, 0));
  EXPECT_TRUE(db.deleteUser(W("u7")));
  EXPECT_TRUE(db.isClearRequired(true, 0)) << "deleted slots do not count";
  // The rights table is judged on its own and is still empty.
  EXPECT_FALSE(db.isClearRequired(false, 0));
}

TEST_F(PersistDBTest, ANewUserNeverInheritsRightsOfARemovedOne) {
  {
    PersistDB db;
    db.init();
    ASSERT_TRUE(db.createUser(W("bob"), W("pw"), 1));
    ASSERT_TRUE(db.setUserRights(server(9), W("bob"), {{server(1), 3}}, true));
    // A power cut right after the rights are erased leaves the users.
    unit.cutPowerAfterWrites(1);
    // The result is ignored because the cut makes this call fail part-way.
    db.clearUsers();
    unit.clearFaults();
  }
  {
    PersistDB db;
    db.init();
    // bob is still there after the cut, but his rights are gone.
    EXPECT_EQ(rightsCount(db, "bob"), 0u);
    ASSERT_TRUE(db.clearUsers());
  }
  PersistDB db;
  db.init();
  ASSERT_TRUE(db.createUser(W("carol"), W("pw"), 1));
  EXPECT_EQ(rightsCount(db, "carol"), 0u);
}

TEST_F(PersistDBTest, IdsThatRightsStillNameAreNotReused) {
  // A rights record of user 2, whose user record is gone.
  Bytes orphan = {0x01, 0x00, 0x02, 0x00, 0x01, 0x02, 0x03, 0x04,
                  0x05, 0x06, 0x10, 0x07, 0x03, 0x00, 0x05};
  // Padded with the erased value.
  orphan.resize(24, 0xFF);
  unit.poke(0x608000, orphan);
  PersistDB db;
  db.init();
  // Were id 2 handed out again, dave would show the orphan's rights.
  ASSERT_TRUE(db.createUser(W("dave"), W("pw"), 1));
  EXPECT_EQ(rightsCount(db, "dave"), 0u);
}

TEST_F(PersistDBTest, NodeListGivesRolesAndTellsTheMasterAddress) {
  const Uid own(0, 0, 0, 0, 0, 2, 0x20, 0);
  // Starts at 1 so that the 0 reported by init proves the listener was called.
  uint32_t told = 1;
  {
    PersistDB db;
    db.setLocalUid(own);
    db.setMasterAddressListener([&](uint32_t address) { told = address; });
    db.init();
    EXPECT_EQ(told, 0u);
    ASSERT_TRUE(db.setNodes({NodeInfo(Uid(0, 0, 0, 0, 0, 1, 0x70, 0), 0x0A630001, 9734, 0x01000000),
                             NodeInfo(own, 0x0A630002, 9734, 0x01000000)}));
    EXPECT_EQ(told, 0x0A630002u);
    EXPECT_TRUE(db.isMaster());
  }
  PersistDB db;
  // The node list comes back from flash, but the local uid has to be given to each new object.
  db.setLocalUid(own);
  db.init();
  EXPECT_TRUE(db.isMaster());
  EXPECT_EQ(db.getTorvikIp(), 0x0A630001u);
  EXPECT_EQ(db.getMasterIp(), 0x0A630002u);
  EXPECT_TRUE(db.isPartOfClusterList(0x0A630001));
}

// Eight threads creating, changing and logging in users at once; run under
// ThreadSanitizer this shows that every table operation is serialised.
TEST_F(PersistDBTest, ConcurrentUseFromEightThreads) {
  PersistDB db;
  db.init();
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < 8; ++t) {
    // t is captured by value because the loop changes it while the threads run. Each thread works
    // on its own user name, so its results do not depend on the others.
    threads.emplace_back([&db, &failures, t] {
      const WideName name("t" + std::to_string(t));
      if (!db.createUser(name, W("a"), 1)) ++failures;
      for (int i = 0; i < 20; ++i) {
        // The last round, i = 19, is odd and leaves "a", which the logins after the restart rely
        // on.
        const WideName password(i % 2 ? "a" : "b");
        if (!db.updateUser(name, name, password, 1)) ++failures;
        if (db.loginUser(name, password) != 0) ++failures;
        UserSettings settings;
        settings.tgtFlagHotkey = static_cast<uint8_t>(i);
        if (!db.setUserSettings(name, settings)) ++failures;
        std::vector<WideName> names;
        std::vector<uint32_t> priorities;
        std::vector<WideName> passwords;
        db.getUserList(names, priorities, passwords);
        db.isMaster();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  std::vector<WideName> names;
  std::vector<uint32_t> priorities;
  std::vector<WideName> passwords;
  db.getUserList(names, priorities, passwords);
  // Eight users and the administrator.
  EXPECT_EQ(names.size(), 9u);
  PersistDB again;
  again.init();
  for (int t = 0; t < 8; ++t)
    EXPECT_EQ(again.loginUser(WideName("t" + std::to_string(t)), W("a")), 0);
}

}  // namespace
