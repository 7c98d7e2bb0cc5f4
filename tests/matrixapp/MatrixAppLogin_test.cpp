// Logins of a simulated station on port 1 to a real matrixapp: the local
// user table (the administrator, its initial password), names and passwords
// the directory client cannot take, secrets kept out of every trace, a full
// and the unit answering discovery over TCP.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>

#include "sim/SimPackets.h"
#include "sim/SimUserStation.h"
#include "tests/matrixapp/ManagementClient.h"
#include "tests/matrixapp/MatrixAppLoginUnit.h"
#include "tests/matrixapp/MatrixAppProcess.h"

namespace e2e {
namespace login_test {
namespace {

constexpr uint16_t kUnitTcpPort = 9734;
constexpr uint8_t kDiscovery = 0x8B;
constexpr size_t kDiscoverySize = 27;
const Bytes kManagement = {0, 0, 0, 0, 0, 0, 0x70, 0};

// The management software's query: purpose 1 (the address is for answers
// by datagram).
Bytes discoveryQuery() {
  return sim::addressedPacket(kDiscovery, kUnitUid, kManagement, {1, 127, 0, 0, 1, 0, 0});
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(MatrixAppLogin, TheAdministratorLogsInLocallyAndOthersAreRefused) {
  LoginUnit unit;
  ASSERT_TRUE(unit.bringUp()) << unit.app().output();
  EXPECT_EQ(unit.login("admin", kDefaultAdminPassword), kOkAdmin);
  EXPECT_EQ(unit.login("admin", "wrong"), kFailPassword);
  EXPECT_EQ(unit.login("nobody", kDefaultAdminPassword), kFailAccess);
  EXPECT_FALSE(contains(unit.app().readFile("var/log/commands.log"), "dirgatec"));
}

TEST(MatrixAppLogin, TheInitialPasswordFileSetsTheAdministratorsPassword) {
  LoginUnit unit;
  ::mkdir(unit.app().file("etc").c_str(), 0755);
  ::mkdir(unit.app().file("etc/matrixapp").c_str(), 0755);
  std::ofstream(unit.app().file("etc/matrixapp/initial_admin_password")) << "first-pw\n";
  ASSERT_TRUE(unit.bringUp()) << unit.app().output();
  EXPECT_EQ(unit.login("admin", "first-pw"), kOkAdmin);
  EXPECT_EQ(unit.login("admin", kDefaultAdminPassword), kFailPassword);
}

TEST(MatrixAppLogin, WhatTheDirectoryClientCannotTakeFailsAtOnce) {
  LoginUnit unit;
  unit.storeDirectorySettings(kDirectoryOnly, "127.0.0.1", 389, DirectorySearch{});
  ASSERT_TRUE(unit.bringUp()) << unit.app().output();
  EXPECT_EQ(unit.login("bad\nname", "pw"), kFailAccess);
  EXPECT_EQ(unit.login("user", "bad\x01pw"), kFailAccess);
  Bytes wide = sim::nameField("ab");
  wide[4] = 0x26;  // a third character, U+263A
  wide[5] = 0x3A;
  EXPECT_EQ(unit.loginRaw(wide, sim::nameField("pw")), kFailAccess);
  EXPECT_FALSE(contains(unit.app().readFile("var/log/commands.log"), "dirgatec"));
  // The administrator is still checked locally.
  EXPECT_EQ(unit.login("admin", kDefaultAdminPassword), kOkAdmin);
}

TEST(MatrixAppLogin, NoPasswordShowsInAnyTraceWithEverySwitchOn) {
  LoginUnit unit("0.2");  // the process listing has its unit-time limit
  unit.setEveryDebugSwitch();
  DirectorySearch search;
  search.password = "search-secret";
  unit.storeDirectorySettings(kDirectoryOnly, "127.0.0.1", 389, search);
  // A process listing that shows a directory login in progress.
  ::mkdir(unit.app().file("bin").c_str(), 0755);
  std::ofstream(unit.app().file("bin/ps"))
      << "#!/bin/sh\necho 'root 9 ./dirgatec --user=x --pass=listed-secret'\n";
  ::chmod(unit.app().file("bin/ps").c_str(), 0755);
  unit.installClient("exit 0");
  ASSERT_TRUE(unit.bringUp()) << unit.app().output();
  EXPECT_EQ(unit.login("someone", "user-secret"), kOkUserDirectory);
  EXPECT_EQ(unit.login("admin", "admin-secret"), kFailPassword);

  const std::string output = unit.app().output();
  const std::string commands = unit.app().readFile("var/log/commands.log");
  EXPECT_TRUE(contains(output, "./dirgatec --user=x --pass=****")) << output;
  EXPECT_TRUE(contains(commands, "--user=someone --pass=**** ")) << commands;
  EXPECT_TRUE(contains(commands, "--searchpass=**** ")) << commands;
  for (const char* secret : {"user-secret", "admin-secret", "search-secret", "listed-secret"}) {
    EXPECT_FALSE(contains(output, secret)) << secret;
    EXPECT_FALSE(contains(commands, secret)) << secret;
  }
}

TEST(MatrixAppLogin, AFullLoginQueueIsAnsweredBusyAtOnce) {
  LoginUnit unit(MatrixAppProcess::kTimeScale, "1000000");
  unit.storeDirectorySettings(kDirectoryOnly, "127.0.0.1", 389, DirectorySearch{});
  unit.installClient("sleep 2\nexit 8");  // keeps the worker busy
  ASSERT_TRUE(unit.bringUp()) << unit.app().output();
  // One login with the worker, 32 waiting, then one too many.
  constexpr int kLogins = 34;
  for (int i = 0; i < kLogins; ++i) ASSERT_TRUE(unit.queueLogin("user", "pw"));
  EXPECT_EQ(unit.nextAnswer(), kFailBusy);
}

TEST(MatrixAppLogin, DiscoveryOverTcpIsAnsweredWithTheUnitsPort) {
  LoginUnit unit;
  ASSERT_TRUE(unit.bringUp()) << unit.app().output();

  ManagementClient peer;
  ASSERT_TRUE(peer.connected());
  ASSERT_TRUE(peer.send(discoveryQuery()));
  const Bytes answer = peer.receive();
  ASSERT_EQ(answer.size(), kDiscoverySize);
  EXPECT_EQ(answer[3], kDiscovery);
  EXPECT_EQ(answer[10], kManagement[6]);  // to the connection's management Uid
  EXPECT_EQ(Bytes(answer.begin() + 12, answer.begin() + 20), kUnitUid);
  EXPECT_EQ(answer[20], 2);  // a switch's answer
  EXPECT_EQ(answer[25] << 8 | answer[26], kUnitTcpPort);
}

}  // namespace
}  // namespace login_test
}  // namespace e2e
