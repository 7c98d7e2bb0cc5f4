/*
 * Drives UserTable against a test flash unit and compares both the table's answers and the raw
 * bytes it leaves in the region. userImage builds the slot a test expects or plants, viewOf turns
 * a table into a plain map, and reopened scans the same flash with a second table, so equal views
 * show that memory and flash agree. Faults are armed on the shared unit before the calls they
 * should hit and cleared before the result is read back. The last part replays one change sequence
 * with the power cut after ever more writes and compares the restarted table with a model of the
 * allowed states.
 */
#include "matrixapp/db/UserTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "matrixapp/base/Debug.h"
#include "matrixapp/testing/DbTestValues.h"
#include "matrixapp/testing/FlashTestUnit.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The 90-byte image of a user as the unit stores it.
Bytes userImage(uint16_t id, const char* name, const char* password, uint8_t priority,
                const Bytes& settings) {
  // Starting from 0xFF leaves bytes 70 to 88 as erased flash and byte 89, the deletion mark,
  // unset, so the image is that of a live user.
  Bytes image(90, 0xFF);
  // The id is stored low byte first: 0xFFFD becomes FD FF.
  image[0] = static_cast<uint8_t>(id);
  image[1] = static_cast<uint8_t>(id >> 8);
  // Name (bytes 2 to 31) and password (32 to 61) are padded with zeros, unlike the rest of the
  // slot.
  std::fill(image.begin() + 2, image.begin() + 62, 0x00);
  // Each character takes two bytes, high byte first, so the letters of "bob" land at 3, 5 and 7.
  // Fifteen characters fill the field; a longer name would run into the password.
  for (size_t i = 0; name[i] != 0; ++i) image[2 + 2 * i + 1] = static_cast<uint8_t>(name[i]);
  for (size_t i = 0; password[i] != 0; ++i)
    image[32 + 2 * i + 1] = static_cast<uint8_t>(password[i]);
  image[62] = priority;
  std::copy(settings.begin(), settings.end(), image.begin() + 63);
  return image;
}

// Stored order of the settings a new user gets; the images below show ScanDwellTime in the first
// byte and tgtFlagHotkey in the sixth.
const Bytes kDefaultSettings = {0x05, 0x01, 0x07, 0x05, 0x91, 0x00, 0x07};

// A user as the table holds it, for comparing whole tables.
struct UserView {
  uint16_t id;
  std::string password;
  uint32_t priority;
  Bytes settings;
  bool operator==(const UserView& o) const {
    return id == o.id && password == o.password && priority == o.priority && settings == o.settings;
  }
};
using TableView = std::map<std::string, UserView>;

std::string narrow(const WideName& name) {
  // Fifteen characters, as many as a 30-byte field holds, and the terminating zero.
  char text[16];
  name.toCString(text);
  return text;
}

TableView viewOf(const UserTable& table) {
  std::vector<WideName> names;
  std::vector<uint32_t> priorities;
  std::vector<WideName> passwords;
  table.getUserList(names, priorities, passwords);
  TableView view;
  for (const WideName& name : names) {
    // The name was just listed by the same table, so the lookup is used without a null check.
    const UserRecord* user = table.findByName(name);
    Bytes settings(UserSettings::kSize);
    user->settings.toBytes(settings.data());
    view[narrow(name)] = {user->id, narrow(user->password), user->priority, settings};
  }
  return view;
}

// Shows what a restart would find. The scan may itself mark duplicate slots deleted, so this call
// can write to the flash.
TableView reopened() {
  UserTable table;
  table.init();
  return viewOf(table);
}

class UserTableTest : public ::testing::Test {
 protected:
  FlashTestUnit unit;
};

TEST_F(UserTableTest, BlankAreaGivesEmptyTableStartingAtRegionStart) {
  UserTable table;
  table.init();
  EXPECT_EQ(table.size(), 0u);
  EXPECT_EQ(table.nextId(), 1);
  EXPECT_EQ(table.nextFree(), 0x600000u);
  // The region has 0x6800 = 26624 bytes; 295 slots of 90 take 26550, and the 74 bytes left over
  // are too few for another.
  EXPECT_EQ(table.remainingSlots(), 295u);
  EXPECT_FALSE(table.isClearRequired(0));
}

// The ids a table knows follow every change of its users.
TEST_F(UserTableTest, KnowsTheIdsOfItsUsersThroughEveryChange) {
  UserTable table;
  table.init();
  ASSERT_TRUE(table.create(W("ann"), W("pw"), 1));  // id 1
  ASSERT_TRUE(table.create(W("bob"), W("pw"), 1));  // id 2
  struct Step {
    const char* what;
    std::function<bool(UserTable&)> change;
    std::vector<uint16_t> known;
  };
  // The steps run in this order on one table, so each list is the cumulative result. Renaming bob
  // keeps id 2, and scanning again must rebuild the ids instead of adding to those already held.
  const Step steps[] = {
      {"created", [](UserTable&) { return true; }, {1, 2}},
      {"renamed", [](UserTable& t) { return t.update(W("bob"), W("ben"), W("pw"), 1); }, {1, 2}},
      {"removed", [](UserTable& t) { return t.removeByName(W("ann")); }, {2}},
      {"scanned again", [](UserTable& t) { return t.init(), true; }, {2}},
      {"cleared", [](UserTable& t) { return t.clear(); }, {}},
  };
  for (const Step& step : steps) {
    // A failed step ends the test, because the later lists assume that it happened.
    ASSERT_TRUE(step.change(table)) << step.what;
    std::vector<uint16_t> known;
    // Probing in ascending order lets the result be compared directly with the sorted lists;
    // starting at 0 would also reveal an entry for the id no user may have.
    for (uint16_t id = 0; id < 8; ++id)
      if (table.hasUserId(id)) known.push_back(id);
    EXPECT_EQ(known, step.known) << step.what;
  }
}

TEST_F(UserTableTest, CreateRenameSettingsDeleteLeaveTheStoredImages) {
  UserTable table;
  table.init();
  ASSERT_TRUE(table.create(W("bob"), W("secret"), 1));
  EXPECT_EQ(unit.bytes(0x600000, 90), userImage(1, "bob", "secret", 1, kDefaultSettings));

  ASSERT_TRUE(table.update(W("bob"), W("robert"), W("pw2"), 15));
  // The rename went to the second slot, and the old slot only had its last byte changed to mark it
  // deleted.
  EXPECT_EQ(unit.bytes(0x600000 + 89, 1), Bytes{0x01});
  EXPECT_EQ(unit.bytes(0x60005A, 90), userImage(1, "robert", "pw2", 15, kDefaultSettings));

  UserSettings settings;
  settings.ScanDwellTime = 9;
  settings.tgtFlagHotkey = 3;
  ASSERT_TRUE(table.setUserSettings(W("robert"), settings));
  EXPECT_EQ(unit.bytes(0x60005A + 89, 1), Bytes{0x01});
  EXPECT_EQ(unit.bytes(0x6000B4, 90), userImage(1, "robert", "pw2", 15, {9, 1, 7, 5, 0x91, 3, 7}));

  ASSERT_TRUE(table.create(W("eve"), W("x"), 255));
  // The expected id is 4, not 2: the two rewrites of user 1 moved the next id on although the
  // record kept its own.
  EXPECT_EQ(unit.bytes(0x60010E, 90), userImage(4, "eve", "x", 255, kDefaultSettings));
  const TableView before = viewOf(table);
  EXPECT_EQ(reopened(), before);

  ASSERT_TRUE(table.removeByName(W("robert")));
  // Deletion keeps the whole image and sets only byte 89, so the expected bytes are the last
  // stored image plus the mark.
  Bytes deleted = userImage(1, "robert", "pw2", 15, {9, 1, 7, 5, 0x91, 3, 7});
  deleted[89] = 0x01;
  EXPECT_EQ(unit.bytes(0x6000B4, 90), deleted);
  // This is the slot after eve's; it stays blank because a removal writes no new record.
  EXPECT_EQ(unit.bytes(0x600168, 90), Bytes(90, 0xFF));
  EXPECT_EQ(reopened(), viewOf(table));
  EXPECT_FALSE(table.removeByName(W("robert")));
}

TEST_F(UserTableTest, UpdateRulesAndNoWriteWhenNothingChanges) {
  UserTable table;
  table.init();
  ASSERT_TRUE(table.create(W("ann"), W("pw"), 1));
  ASSERT_TRUE(table.create(W("ben"), W("pw"), 1));
  EXPECT_FALSE(table.create(W("ann"), W("other"), 1));

  // Baseline for the three updates below: one that changes nothing and succeeds, one onto a name
  // already taken and one of an unknown user, both refused. None may touch the flash.
  const size_t writes = unit.flashWrites();
  EXPECT_TRUE(table.update(W("ann"), W("ann"), W("pw"), 1));
  EXPECT_EQ(unit.flashWrites(), writes);

  EXPECT_FALSE(table.update(W("ann"), W("ben"), W("pw"), 1));
  EXPECT_FALSE(table.update(W("nobody"), W("carl"), W("pw"), 1));
  EXPECT_EQ(unit.flashWrites(), writes);

  ASSERT_TRUE(table.update(W("ann"), W("ann"), W("new"), 1));
  const UserRecord* ann = table.findByName(W("ann"));
  ASSERT_NE(ann, nullptr);
  EXPECT_EQ(ann->id, 1);
  // ann and ben hold slots 0 and 1, so the changed record goes to slot 2 while its id stays 1.
  EXPECT_EQ(ann->address(), 0x600000u + 2 * 90);
}

TEST_F(UserTableTest, LoginResults) {
  UserTable table;
  table.init();
  ASSERT_TRUE(table.create(W("user"), W("pw"), UserRecord::USER));
  ASSERT_TRUE(table.create(W("admin"), W("pw"), UserRecord::ADMIN));
  ASSERT_TRUE(table.create(W("root"), W("pw"), UserRecord::SUPERUSER));
  EXPECT_EQ(table.loginUser(W("user"), W("pw")), UserTable::LOGIN_USER);
  EXPECT_EQ(table.loginUser(W("admin"), W("pw")), UserTable::LOGIN_ADMIN);
  EXPECT_EQ(table.loginUser(W("root"), W("pw")), UserTable::LOGIN_ADMIN);
  // Passwords are compared with case, so "PW" does not match "pw".
  EXPECT_EQ(table.loginUser(W("user"), W("PW")), UserTable::FAIL_PASSWORD);
  EXPECT_EQ(table.loginUser(W("nobody"), W("pw")), UserTable::FAIL_ACCESS);
  // Ids follow the order of creation on a blank region, which makes the second user id 2.
  EXPECT_EQ(narrow(table.getUserName(2)), "admin");
  EXPECT_EQ(narrow(table.getUserName(9)), "NoUserFound");
}

TEST_F(UserTableTest, TracesNeverShowThePassword) {
  // The switches belong to the one Debug instance and would outlast this test, hence the clearing
  // once the output is taken.
  Debug::instance().addSwitch(CRITICAL_ERRORS);
  Debug::instance().addSwitch(STATIC_DATABASE);
  ::testing::internal::CaptureStdout();
  {
    // Both tables end with this block, so anything printed up to their destruction is in the
    // captured text.
    UserTable table;
    table.init();
    table.create(W("ann"), W("Secret42"), 1);
    table.update(W("ann"), W("anne"), W("Secret43"), 15);
    table.loginUser(W("anne"), W("Secret44"));
    UserTable again;
    again.init();
  }
  const std::string out = ::testing::internal::GetCapturedStdout();
  Debug::instance().clearSwitches();
  // These two finds prove that tracing was on; without them an empty output would pass the
  // password check. All the passwords used share the start "Secret", so one search covers them.
  EXPECT_NE(out.find("UserTable::create() - "), std::string::npos);
  EXPECT_NE(out.find("Username : anne"), std::string::npos);
  EXPECT_EQ(out.find("Secret"), std::string::npos);
}

TEST_F(UserTableTest, SettingsOfSevenFfBytesReadAsDefaults) {
  // Seven 0xFF bytes are what a slot holds when its settings were never written.
  const Bytes blank(7, 0xFF);
  Bytes bytes(7);
  UserSettings(blank.data()).toBytes(bytes.data());
  EXPECT_EQ(bytes, kDefaultSettings);
}

TEST_F(UserTableTest, SetUserListCreatesOrUpdatesAndRefusesUnevenLists) {
  UserTable table;
  table.init();
  ASSERT_TRUE(table.create(W("ann"), W("old"), 1));
  // Three names with two passwords: the size check below shows that not even the complete pairs
  // were stored.
  EXPECT_FALSE(table.setUserList({W("a"), W("b"), W("c")}, {1, 1, 1}, {W("x"), W("y")}));
  EXPECT_EQ(table.size(), 1u);
  // ann exists and is updated to priority 15, bea is new; the two logins tell both cases apart.
  EXPECT_TRUE(table.setUserList({W("ann"), W("bea")}, {15, 1}, {W("new"), W("pw")}));
  EXPECT_EQ(table.loginUser(W("ann"), W("new")), UserTable::LOGIN_ADMIN);
  EXPECT_EQ(table.loginUser(W("bea"), W("pw")), UserTable::LOGIN_USER);
}

std::string nameOf(int i) { return "user" + std::to_string(i); }

TEST_F(UserTableTest, FullRegionRefusesThe296thAndReusesDeletedSlotsLastInFirstOut) {
  UserTable table;
  table.init();
  for (int i = 0; i < 295; ++i) ASSERT_TRUE(table.create(WideName(nameOf(i)), W("pw"), 1)) << i;
  EXPECT_FALSE(table.create(W("extra"), W("pw"), 1));
  EXPECT_TRUE(table.isClearRequired(0));
  // 0x600000 + 295 * 90 = 0x6067B6, the end of the last slot, where no further record fits.
  EXPECT_EQ(table.nextFree(), 0x6067B6u);

  // Users were created in order, so user10 sits in slot 10 and user20 in slot 20. Slot 20 was
  // freed last and is therefore reused first.
  ASSERT_TRUE(table.removeByName(WideName(nameOf(10))));
  ASSERT_TRUE(table.removeByName(WideName(nameOf(20))));
  ASSERT_TRUE(table.create(W("first"), W("pw"), 1));
  EXPECT_EQ(table.findByName(W("first"))->address(), 0x600000u + 20 * 90);
  ASSERT_TRUE(table.create(W("second"), W("pw"), 1));
  EXPECT_EQ(table.findByName(W("second"))->address(), 0x600000u + 10 * 90);

  // A full region rewrites a changed user in its own slot.
  const uint32_t slot = table.findByName(WideName(nameOf(5)))->address();
  ASSERT_TRUE(table.update(WideName(nameOf(5)), W("renamed"), W("pw"), 1));
  EXPECT_EQ(table.findByName(W("renamed"))->address(), slot);
  EXPECT_EQ(reopened(), viewOf(table));
}

TEST_F(UserTableTest, AfterClearTheNextUserGoesToTheRegionStartWithIdOne) {
  UserTable table;
  table.init();
  ASSERT_TRUE(table.create(W("a"), W("pw"), 1));
  ASSERT_TRUE(table.create(W("b"), W("pw"), 1));
  ASSERT_TRUE(table.removeByName(W("a")));
  ASSERT_TRUE(table.clear());
  // The two slots used, 180 bytes, are erased, including the one already marked deleted.
  EXPECT_EQ(unit.bytes(0x600000, 180), Bytes(180, 0xFF));
  ASSERT_TRUE(table.create(W("c"), W("pw"), 1));
  EXPECT_EQ(table.findByName(W("c"))->address(), 0x600000u);
  EXPECT_EQ(table.findByName(W("c"))->id, 1);
}

TEST_F(UserTableTest, IdsWrappingPast16BitsSkipLiveIdsAndTheEndMarkerId) {
  // Users with ids 0xFFFD and 1 stored; the next id wraps past 0xFFFF and 0.
  unit.poke(0x600000, userImage(0xFFFD, "old", "pw", 1, kDefaultSettings));
  unit.poke(0x60005A, userImage(1, "one", "pw", 1, kDefaultSettings));
  UserTable table;
  table.init();
  ASSERT_TRUE(table.create(W("a"), W("pw"), 1));
  ASSERT_TRUE(table.create(W("b"), W("pw"), 1));
  // The ids continue after the highest stored one: a gets 0xFFFE. For b, 0xFFFF and 0 are passed
  // over and 1 is taken, which leaves 2.
  EXPECT_EQ(table.findByName(W("a"))->id, 0xFFFE);
  EXPECT_EQ(table.findByName(W("b"))->id, 2);
}

TEST_F(UserTableTest, ReservedIdsAreNotGivenToNewUsers) {
  UserTable table;
  table.init();
  // Ids 1 and 2 belong to no user here, so only the callback can make the table skip them.
  table.setIdReserved([](uint16_t id) { return id == 1 || id == 2; });
  ASSERT_TRUE(table.create(W("a"), W("pw"), 1));
  EXPECT_EQ(table.findByName(W("a"))->id, 3);
}

TEST_F(UserTableTest, DuplicateIdsAtStartUpKeepTheNewerImageAndMarkTheOther) {
  unit.poke(0x600000, userImage(3, "bob", "old", 1, kDefaultSettings));
  unit.poke(0x60005A, userImage(3, "robert", "new", 1, kDefaultSettings));
  unit.poke(0x6000B4, userImage(4, "bob", "dup", 1, kDefaultSettings));
  UserTable table;
  table.init();
  // Slot 0 loses to slot 1, which has the same id 3. The "bob" in slot 2 has its own id and must
  // survive, although slot 0 carried the same name.
  TableView expected = {{"robert", {3, "new", 1, kDefaultSettings}},
                        {"bob", {4, "dup", 1, kDefaultSettings}}};
  EXPECT_EQ(viewOf(table), expected);
  EXPECT_EQ(unit.bytes(0x600000 + 89, 1), Bytes{0x01});
  EXPECT_EQ(reopened(), expected);
}

TEST_F(UserTableTest, ScanStoppedByAReadFailureAppendsNothingOverUnseenRecords) {
  for (int i = 0; i < 100; ++i) {
    unit.poke(0x600000 + 90 * i, userImage(static_cast<uint16_t>(i + 1), nameOf(i).c_str(), "pw", 1,
                                           kDefaultSettings));
  }
  // Slot 3 is marked deleted, so the part of the scan before the failure finds exactly one slot to
  // reuse.
  unit.poke(0x600000 + 90 * 3 + 89, {0x01});
  const Bytes region = unit.bytes(0x600000, 0x6800);
  unit.failReads(1, 1);  // the second read of the scan fails
  UserTable table;
  table.init();
  unit.clearFaults();
  EXPECT_FALSE(table.scanComplete());
  EXPECT_LT(table.size(), 100u);
  // Only the deleted slot seen before the failure may be reused.
  EXPECT_TRUE(table.create(W("new"), W("pw"), 1));
  EXPECT_EQ(table.findByName(W("new"))->address(), 0x600000u + 90 * 3);
  // With that slot taken, the table must refuse, since it cannot know which slots behind the
  // failed read hold users.
  EXPECT_FALSE(table.create(W("more"), W("pw"), 1));
  const Bytes after = unit.bytes(0x600000, 0x6800);
  // The comparison starts at slot 4 because slot 3 was rightly rewritten; everything behind it
  // must be byte for byte as before.
  EXPECT_TRUE(std::equal(after.begin() + ptrdiff_t{90} * 4, after.end(),
                         region.begin() + ptrdiff_t{90} * 4));
}

TEST_F(UserTableTest, ShortOrFailedWritesAreFailuresAndLeaveNoGap) {
  UserTable table;
  table.init();
  ASSERT_TRUE(table.create(W("a"), W("pw"), 1));
  unit.shortWrite(0, 10);
  EXPECT_FALSE(table.create(W("b"), W("pw"), 1));
  unit.failWrites(0, 1);
  EXPECT_FALSE(table.update(W("a"), W("a2"), W("pw"), 1));
  unit.clearFaults();
  EXPECT_NE(table.findByName(W("a")), nullptr);
  ASSERT_TRUE(table.create(W("c"), W("pw"), 1));
  // Slot 1 was the target of both failed writes. Finding c there shows that a failure does not
  // move the next free address on.
  EXPECT_EQ(table.findByName(W("c"))->address(), 0x60005Au);
  EXPECT_EQ(reopened(), viewOf(table));
}

// One step of a change sequence, and what the table must look like after it.
struct Step {
  // `run` changes the real table and reports success; `apply` makes the same change to the model,
  // so the two must be kept in step.
  std::function<bool(UserTable&)> run;
  std::function<void(TableView&)> apply;
};

std::vector<Step> changeSequence() {
  auto settings = [] {
    UserSettings s;
    s.tgtFlagColours = 0x22;
    return s;
  }();
  Bytes settingBytes(7);
  settings.toBytes(settingBytes.data());
  // The steps name user3, user7, user8 and user9, so the prepared table needs at least ten users.
  // Id 0 in the model means not known yet.
  return {
      {[](UserTable& t) { return t.create(W("carol"), W("pw"), 1); },
       [](TableView& v) {
         v["carol"] = {0, "pw", 1, kDefaultSettings};
       }},
      {[](UserTable& t) { return t.update(W("user7"), W("user7"), W("changed"), 15); },
       [](TableView& v) { v["user7"].password = "changed", v["user7"].priority = 15; }},
      {[](UserTable& t) { return t.update(W("user8"), W("renamed"), W("pw"), 1); },
       [](TableView& v) { v["renamed"] = v["user8"], v.erase("user8"); }},
      {[settings](UserTable& t) { return t.setUserSettings(W("user9"), settings); },
       [settingBytes](TableView& v) { v["user9"].settings = settingBytes; }},
      {[](UserTable& t) { return t.removeByName(W("user3")); },
       [](TableView& v) { v.erase("user3"); }},
      {[](UserTable& t) { return t.create(W("dave"), W("pw"), 1); },
       [](TableView& v) {
         v["dave"] = {0, "pw", 1, kDefaultSettings};
       }},
  };
}

// Ids of created users are only known once stored: compare without them
// for new users, and check that ids are unique.
bool sameUsers(const TableView& actual, const TableView& expected) {
  // With equal sizes, finding each expected name also proves that there is no extra user.
  if (actual.size() != expected.size()) return false;
  std::vector<uint16_t> ids;
  for (const auto& entry : expected) {
    auto it = actual.find(entry.first);
    if (it == actual.end()) return false;
    UserView want = entry.second;
    // An id of 0 accepts whatever the table assigned; all other fields must still match.
    if (want.id == 0) want.id = it->second.id;
    if (!(it->second == want)) return false;
    ids.push_back(it->second.id);
  }
  // Sorting puts equal ids side by side, so adjacent_find reaches the end only when all are
  // different.
  std::sort(ids.begin(), ids.end());
  return std::adjacent_find(ids.begin(), ids.end()) == ids.end();
}

// Prepares `users` users; with `fill` the region is full afterwards, so
// changes rewrite slots in place and creates reuse deleted slots.
void prefill(FlashTestUnit& unit, int users, TableView& view) {
  Bytes region(static_cast<size_t>(users) * 90);
  for (int i = 0; i < users; ++i) {
    const Bytes image =
        userImage(static_cast<uint16_t>(i + 1), nameOf(i).c_str(), "pw", 1, kDefaultSettings);
    std::copy(image.begin(), image.end(), region.begin() + ptrdiff_t{90} * i);
    // Ids start at 1 because sameUsers reads 0 as unknown: user0 gets id 1.
    view[nameOf(i)] = {static_cast<uint16_t>(i + 1), "pw", 1, kDefaultSettings};
  }
  unit.poke(0x600000, region);
}

void powerCutSweep(FlashTestUnit& unit, int users) {
  for (unsigned cut = 0;; ++cut) {
    SCOPED_TRACE("users " + std::to_string(users) + ", power cut after write " +
                 std::to_string(cut));
    unit.reset();
    TableView model;
    prefill(unit, users, model);
    // states[k] is the table after k steps, so the six steps give seven states, the first being
    // the prepared one.
    std::vector<TableView> states{model};
    for (const Step& step : changeSequence()) {
      step.apply(model);
      states.push_back(model);
    }
    // Armed after the preparation, so the cut falls among the table's own writes.
    unit.cutPowerAfterWrites(cut);
    size_t completed = 0;
    {
      UserTable table;
      table.init();
      for (const Step& step : changeSequence()) {
        // The first step to report failure ends the run, as the power is gone from there on.
        if (!step.run(table)) break;
        ++completed;
      }
    }
    const bool sequenceFinished = completed == states.size() - 1;
    unit.clearFaults();
    const TableView after = reopened();
    bool matches = false;
    // Steps that reported success must have survived, so earlier states are not accepted. The
    // interrupted step may have reached the flash before it failed: with two steps completed,
    // states[2] and states[3] are both valid.
    for (size_t j = completed; j < states.size() && !matches; ++j)
      matches = sameUsers(after, states[j]);
    EXPECT_TRUE(matches) << "completed " << completed;
    EXPECT_EQ(reopened(), after) << "a second start changes nothing";
    // The cut now lies beyond the last write, so the sweep has covered every write and only the
    // final state is right.
    if (sequenceFinished) {
      EXPECT_TRUE(sameUsers(after, states.back()));
      break;
    }
    // Ends a sweep whose sequence never completes, which would otherwise loop for ever.
    ASSERT_LT(cut, 40u);
  }
}

TEST_F(UserTableTest, PowerCutAfterAnyWriteLosesNoUserWithRoomInTheRegion) {
  // Twelve users leave 283 slots free, so each change here can go to a fresh slot.
  powerCutSweep(unit, 12);
}

TEST_F(UserTableTest, PowerCutAfterAnyWriteLosesNoUserInAFullRegion) {
  // 293 users: the two creates of the sequence fill the region, so the
  // later changes rewrite in place and the last create reuses a slot.
  powerCutSweep(unit, 293);
}

}  // namespace
