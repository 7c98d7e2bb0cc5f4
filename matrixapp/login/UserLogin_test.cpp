// The login worker: logins taken off the queue in order, checked by the
// login mode against the local user table or the directory client (a
// stand-in whose exit status the unit's settings choose), the user recorded
// or forgotten on the port, and one answer each.
#include "matrixapp/login/UserLogin.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "matrixapp/db/DynamicDB.h"
#include "matrixapp/db/PersistDB.h"
#include "matrixapp/login/Authentication.h"
#include "matrixapp/packets/PaxonHandlerZor.h"
#include "matrixapp/packets/system/SystemLoginResponse.h"
#include "matrixapp/testing/CaptureTransmitter.h"
#include "matrixapp/testing/InstalledTables.h"
#include "matrixapp/testing/ScopedInstall.h"
#include "matrixapp/testing/UnitServices.h"
#include "platform/TestUnit.h"

namespace user_login_test {
namespace {

constexpr PortNumber kPort = 3;
// The answer carries the station's Uid at byte 4, the name at byte 20 and the result at byte 50.
constexpr size_t kResultOffset = 50;
const Uid kOwnUid(0x01, 0x1A, 0x0E, 0x00, 0x00, 0x01, 0x20, 0x10);
const Uid kStation(0x01, 0x1A, 0x0E, 0x00, 0x00, 0x07, 0x40, 0x10);
const WideName kAdmin("admin");
const WideName kAdminPassword(PersistDB::DEFAULT_ADMIN_PASSWORD);
const WideName kUser("Admin");  // a level-1 user, not the administrator
const WideName kUserPassword("user-pw");

// A unit whose directory client ends with `clientStatus`, a user table with
// the administrator and kUser, and a login worker.
class LoginUnit {
 public:
  // The client's exit status is fixed for the life of the unit, so a test that needs another one
  // builds a new unit. Without the worker, queued logins stay where they are.
  explicit LoginUnit(const char* clientStatus = "0", bool startWorker = true)
      : unit_({{"command_status_dirgatec", clientStatus}}) {
    // The stand-in, not a client the build may have linked in.
    ::unlink(unit_.file("usr/bin/dirgatec").c_str());
    // The table is filled before the worker starts, so no login can meet it half set up.
    tables_.persist().init();
    tables_.persist().createUser(kUser, kUserPassword, 1);
    if (startWorker) auth.start();
  }

  // Queues the login and waits for its answer's result byte; -1 when none
  // came.
  int login(const WideName& name, const WideName& password) {
    // Counted before queueing: the worker may answer at once, and a later count would include that
    // answer and wait for one that never comes.
    const size_t before = sent_.count();
    if (!auth.queueLogin(name, password, kStation, kPort)) return -1;
    const auto all = sent_.waitFor(before + 1);
    // A second answer or one of the wrong size counts as a failure as well.
    if (all.size() != before + 1 || all.back().bytes.size() != SystemLoginResponse::kSize)
      return -1;
    return all.back().bytes[kResultOffset];
  }
  // Goes in as a whole settings block, because setLoginMode() of auth would refuse the modes 0 and
  // 5 that the tests need.
  void setMode(uint8_t mode) {
    LdapChunk chunk;
    chunk.setLoginMode(mode);
    auth.readLocalParams(chunk);
  }
  bool loggedIn(const WideName& name) { return !db_.getPortsOfUser(name).empty(); }
  std::string commands() const { return unit_.readFile("var/log/commands.log"); }
  const CaptureTransmitter& sent() const { return sent_; }

 private:
  platform::TestUnit unit_;
  UnitServices services_{kOwnUid, WideName("switch")};
  DynamicDB db_{16, 16};
  ScopedInstall<DynamicDB> installedDb_{&db_};
  CaptureTransmitter sent_;
  ScopedInstall<Transmitter> installedTransmitter_{&sent_};
  InstalledObject<PaxonHandlerZor> sender_;
  InstalledTables tables_;

 public:
  // As the last member it is destroyed before the sender, transmitter, database and tables that
  // its worker uses.
  Authentication auth{tables_.persist()};  // stopped first
};

TEST(UserLogin, LocalLoginsRecordAndForgetTheUserOnThePort) {
  LoginUnit unit;
  EXPECT_EQ(unit.login(kAdmin, kAdminPassword), OK_ADMIN);
  EXPECT_TRUE(unit.loggedIn(kAdmin));
  // The wrong password logs out the administrator recorded on the same port by the login before.
  EXPECT_EQ(unit.login(kAdmin, WideName("wrong")), FAIL_PW);
  EXPECT_FALSE(unit.loggedIn(kAdmin));
  EXPECT_EQ(unit.login(kUser, kUserPassword), OK_USER);
  EXPECT_EQ(unit.login(WideName("nobody"), kUserPassword), FAIL_ACCESS);
  EXPECT_FALSE(unit.loggedIn(kUser));
  // In mode 1 the client is never run, not even after a failed local check.
  EXPECT_EQ(unit.commands(), "");

  const auto answers = unit.sent().sent();
  ASSERT_EQ(answers.size(), 4u);
  EXPECT_EQ(answers[3].port, kPort);
  EXPECT_EQ(Uid(answers[3].bytes.data() + 4), kStation);  // addressed to the station
  EXPECT_EQ(WideName(answers[3].bytes.data() + 20), WideName("nobody"));
}

TEST(UserLogin, TheModeDecidesWhichChecksRun) {
  // The client's status and the local password are set against each other, so the result tells
  // which check decided. In mode 4 with status 8, OK_USER means that the client refused first and
  // the local table then accepted.
  const struct {
    uint8_t mode;
    const char* clientStatus;
    WideName name;
    WideName password;
    int result;
    bool clientRuns;
  } cases[] = {
      {2, "8", kAdmin, kAdminPassword, OK_ADMIN, false},  // "admin" is always local
      {2, "0", kUser, WideName("anything"), OK_USER_LDAP, true},
      {3, "0", kUser, kUserPassword, OK_USER, false},
      {3, "0", kUser, WideName("wrong"), OK_USER_LDAP, true},
      {3, "8", kUser, WideName("wrong"), FAIL_ACCESS, true},
      {4, "0", kUser, WideName("wrong"), OK_USER_LDAP, true},
      {4, "8", WideName("nobody"), kUserPassword, FAIL_ACCESS, true},
      {4, "8", kUser, kUserPassword, OK_USER, true},
      {0, "0", kAdmin, kAdminPassword, FAIL_BUSY, false},
      {5, "0", kAdmin, kAdminPassword, FAIL_BUSY, false},
  };
  // A new unit per case gives the client its status and starts with an empty command log.
  for (const auto& c : cases) {
    LoginUnit unit(c.clientStatus);
    unit.setMode(c.mode);
    EXPECT_EQ(unit.login(c.name, c.password), c.result) << int{c.mode} << " " << c.name;
    EXPECT_EQ(unit.commands().find("dirgatec") != std::string::npos, c.clientRuns)
        << int{c.mode} << " " << c.name;
  }
}

// Status 1 and 127 have no meaning of their own and end like a denial, with the user still
// recorded.
TEST(UserLogin, TheClientsExitStatusGivesTheResult) {
  const struct {
    const char* status;
    int result;
    bool stillLoggedIn;
  } cases[] = {
      {"0", OK_USER_LDAP, true}, {"5", FAIL_ACCESS, false},  // only this failure forgets the user
      {"8", FAIL_ACCESS, true},  {"1", FAIL_ACCESS, true},  {"127", FAIL_ACCESS, true},
  };
  for (const auto& c : cases) {
    LoginUnit unit(c.status);
    // Puts the user on the port first, so that the directory login afterwards has a record to keep
    // or remove.
    ASSERT_EQ(unit.login(kUser, kUserPassword), OK_USER);  // recorded in mode 1
    unit.setMode(LDAP_ONLY);
    EXPECT_EQ(unit.login(kUser, WideName("pw")), c.result) << c.status;
    EXPECT_EQ(unit.loggedIn(kUser), c.stillLoggedIn) << c.status;
  }
}

TEST(UserLogin, ABypassedStationIsCheckedLocallyOnce) {
  // The client would deny everyone, so each success below must come from the local table.
  LoginUnit unit("8");
  unit.setMode(LDAP_ONLY);
  ASSERT_TRUE(unit.auth.setBypass(kStation));
  EXPECT_EQ(unit.login(kAdmin, kAdminPassword), OK_ADMIN);
  EXPECT_TRUE(unit.auth.ifBypass(kStation));  // "admin" leaves the entry
  EXPECT_EQ(unit.login(kUser, kUserPassword), OK_USER);
  EXPECT_FALSE(unit.auth.ifBypass(kStation));
  EXPECT_EQ(unit.commands(), "");
  // The same correct password fails now: the entry is used up and the client decides again.
  EXPECT_EQ(unit.login(kUser, kUserPassword), FAIL_ACCESS);
}

TEST(UserLogin, WhatTheClientCannotTakeFailsWithoutRunningIt) {
  WideName wide("ab");
  // The low byte of 0x263A is a harmless ":", so this text is refused only for being above 0xFF.
  wide.append(char16_t{0x263A});
  for (const WideName& bad : {WideName("a\nb"), WideName("a\x1b"), WideName("\x7f"), wide}) {
    // With status 0 the client would accept, so FAIL_ACCESS shows that it was not asked.
    LoginUnit unit("0");
    unit.setMode(LDAP_ONLY);
    EXPECT_EQ(unit.login(bad, WideName("pw")), FAIL_ACCESS);
    EXPECT_EQ(unit.login(WideName("user"), bad), FAIL_ACCESS);
    EXPECT_EQ(unit.commands(), "");
  }
}

TEST(UserLogin, TheClientGetsNarrowCopiesAndTheLogHidesPasswords) {
  LoginUnit unit("0");
  unit.setMode(LDAP_ONLY);
  ASSERT_TRUE(unit.auth.setSearchParams(LdapSearch("cn=s", "dc=x", "search-pw", "uid=%1", 1)));
  // 0xE9 and 0xE8 lie between 0xA0 and 0xFF, so they pass the check and reach the client as single
  // bytes.
  EXPECT_EQ(unit.login(WideName("h\xe9l\xe8ne"), WideName("secret pw")), OK_USER_LDAP);
  // Empty texts pass the check, as they hold no bad character, and go out as "<blank>".
  EXPECT_EQ(unit.login(WideName(""), WideName("")), OK_USER_LDAP);
  const std::string log = unit.commands();
  EXPECT_NE(log.find("--user=h\xe9l\xe8ne"), std::string::npos) << log;
  EXPECT_NE(log.find("--user=<blank>"), std::string::npos) << log;
  EXPECT_NE(log.find("--pass=****"), std::string::npos) << log;
  EXPECT_EQ(log.find("secret"), std::string::npos) << log;
  EXPECT_EQ(log.find("search-pw"), std::string::npos) << log;
}

// 0x0141 gives 0x41 and 0x0200 gives 0, which ends the text before "c". The old content of the
// string must be gone too.
TEST(UserLogin, ToNarrowEndsAtACharacterWithoutLowBits) {
  WideName name("ab");
  name.append(char16_t{0x0141});
  name.append(char16_t{0x0200});
  name.append(char16_t{'c'});
  std::string text = "old";
  UserLogin::toNarrow(name, text);
  EXPECT_EQ(text, "ab\x41");
}

TEST(UserLogin, AFullQueueRefusesAtOnce) {
  // No worker takes logins off, so exactly kQueueSize of them fit and the next is refused without
  // waiting.
  LoginUnit unit("0", false);
  for (int i = 0; i < Authentication::kQueueSize; ++i)
    ASSERT_TRUE(unit.auth.queueLogin(kAdmin, kAdminPassword, kStation, kPort));
  EXPECT_FALSE(unit.auth.queueLogin(kAdmin, kAdminPassword, kStation, kPort));
  // The late start loses nothing: each login queued before it gets its answer, and the queue has
  // room again.
  unit.auth.start();
  EXPECT_EQ(unit.sent().waitFor(Authentication::kQueueSize).size(),
            static_cast<size_t>(Authentication::kQueueSize));
  EXPECT_TRUE(unit.auth.queueLogin(kAdmin, kAdminPassword, kStation, kPort));
}

}  // namespace
}  // namespace user_login_test
