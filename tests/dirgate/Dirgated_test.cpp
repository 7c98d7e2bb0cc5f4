// dirgated as a program: started by dirgatec on a simulated unit, checking
// logins against the two private directory servers of TestDirectory, each
// case asked both as raw request lines on the unit's socket and through
// dirgatec.
#include <dirent.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
#include <thread>

#include "dirgate/DaemonProcess.h"
#include "dirgate/DirgateClient.h"
#include "dirgate/DirgateProtocol.h"
#include "dirgate/testsupport/SharedDirectoryTest.h"
#include "tests/dirgate/DirgateUnit.h"

namespace {

using Login = TestLogin;

// Gives each test a new unit whose dirgated is the program under test, while directory_ supplies
// the servers, their URLs and the CA files. SetUp only links the daemon: the first client() call
// starts it, and raw() needs it running already. The destructor of unit_ stops it again.
class DirgatedTest : public SharedDirectoryTest {
 protected:
  void SetUp() override {
    SharedDirectoryTest::SetUp();
    // A fatal failure in the base SetUp returns from that function only, so it has to be looked
    // for here.
    if (HasFatalFailure()) return;
    unit_.linkDaemon(DIRGATED_BIN);
  }

  ProgramResult client(const Login& l, const std::string& caFile = "") {
    std::vector<std::string> args{"-d"};
    const std::vector<std::string> options = l.clientArgs(*directory_);
    args.insert(args.end(), options.begin(), options.end());
    return unit_.runClient(args,
                           {"LDAPTLS_CACERT=" + (caFile.empty() ? directory_->caFile() : caFile)});
  }

  // The request's lines straight to the running daemon; the reply's bytes.
  std::string raw(const std::string& request) const {
    const int fd = connectServer(unit_.hostPath(kDirgateSocketPath), false);
    // Differs from the empty string, which tests expect when the daemon closes the connection
    // without an answer.
    if (fd < 0) return "(no daemon)";
    std::string reply;
    // MSG_NOSIGNAL turns a broken connection into an error; a SIGPIPE would end the whole test
    // program. A request that was not sent whole gives an empty reply.
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
        static_cast<ssize_t>(request.size())) {
      pollfd p{fd, POLLIN, 0};
      char buf[4096];
      ssize_t n;
      // Reads until the daemon closes the connection, so the reply is complete to its last byte;
      // 30 s of silence also end the loop.
      while (::poll(&p, 1, 30000) == 1 && (n = ::read(fd, buf, sizeof buf)) > 0)
        reply.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return reply;
  }
  std::string raw(const Login& l) const { return raw(l.lines(*directory_)); }

  std::string debugLog() const { return unit_.readFile(kDirgateDebugPath); }

  // Starts the daemon through a first login.
  void startDaemon() { ASSERT_EQ(client({"BASIC", "alice", "alice-pw"}).status, 0); }

  DirgateUnit unit_;
};

// Asks each login both ways against one expected reply, from which the client's exit status and
// output are derived.
TEST_F(DirgatedTest, EveryCheckRawAndThroughTheClient) {
  struct Case {
    const char* what;
    Login login;
    std::string reply;
  };
  // After mode, user and password come the switch, the target and the server list, which is left
  // empty here. In the replies 0 is a plain success, 1 a success followed by a value line, 6 an
  // unknown switch, 7 an unknown target and 8 a refusal.
  const std::vector<Case> cases = {
      {"basic", {"BASIC", "alice", "alice-pw"}, "0\n"},
      {"basic, wrong password", {"BASIC", "alice", "carol-pw"}, "8\n"},
      {"basic, empty password", {"BASIC", "alice", ""}, "8\n"},
      {"basic, user on B", {"BASIC", "bob", "bob-pw"}, "0\n"},
      {"attribute with role",
       {"ATTRIBUTE", "alice", "alice-pw", "", "", "", "kvmRole=*", "kvmRole"},
       "1\nalice-role\n"},
      {"attribute, empty form", {"ATTRIBUTE", "carol", "carol-pw", "", "", "", "", ""}, "0\n"},
      {"attribute missing",
       {"ATTRIBUTE", "carol", "carol-pw", "", "", "", "kvmRole=*", "kvmRole"},
       "8\n"},
      {"group", {"GROUP", "alice", "alice-pw", "SW7", "PC1", "", "", "kvmRole"}, "1\noperators\n"},
      {"group, unknown switch",
       {"GROUP", "alice", "alice-pw", "SW99", "PC1", "", "", "kvmRole"},
       "6\n"},
      {"group, unknown target",
       {"GROUP", "alice", "alice-pw", "SW7", "PC99", "", "", "kvmRole"},
       "7\n"},
      {"group, nested",
       {"GROUP", "dave", "dave-pw", "SW7", "PC2", "", "", "kvmRole"},
       "1\nengineers\n"},
      {"group, nothing shared",
       {"GROUP", "carol", "carol-pw", "SW7", "PC1", "", "", "kvmRole"},
       "8\n"},
      {"group, cycle", {"GROUP", "erin", "erin-pw", "SW7", "PC3", "", "", "kvmRole"}, "8\n"},
  };
  for (const Case& c : cases) {
    // The client goes first, because its first call starts the daemon that raw() then talks to.
    ProgramResult r = client(c.login);
    const int code = c.reply[0] - '0';
    EXPECT_EQ(r.status, code) << c.what << "\n" << r.out;
    std::string expectedOut = std::string(resultWord(code)) + "\n";
    // For "1\noperators\n" the code is 1 and substr(2) leaves "operators\n". With the line feed
    // added here, the client has to print the value followed by an empty line.
    if (code == 1) expectedOut += c.reply.substr(2) + "\n";
    EXPECT_NE(r.out.find("Exiting normally.\n" + expectedOut), std::string::npos) << c.what << "\n"
                                                                                  << r.out;
    EXPECT_EQ(raw(c.login), c.reply) << c.what;
  }
  const std::string log = debugLog();
  // The log is read after the last case, so a password written during any of these logins would be
  // found.
  for (const char* secret : {"alice-pw", "carol-pw", "bob-pw", "dave-pw", "erin-pw", "search-pw"})
    EXPECT_EQ(log.find(secret), std::string::npos) << secret;
  // An empty password and a wrong one both give 8; only the log tells them apart.
  EXPECT_NE(log.find("Empty password so access denied!"), std::string::npos);
}

// The mode word is matched with its case, and a word that does not match gets a closed connection,
// not a code. The daemon is started first because raw() would otherwise return "(no daemon)".
TEST_F(DirgatedTest, WrongCaseModeGetsNoAnswer) {
  startDaemon();
  const Login basic{"Basic", "alice", "alice-pw"};
  EXPECT_EQ(raw(basic), "");
  ProgramResult r = client(basic);
  EXPECT_EQ(r.status, 5);  // the client refuses the word itself
  Login noMode{"", "alice", "alice-pw"};
  EXPECT_EQ(raw(noMode), "");
  // Without a mode the client ends with 8, not with the 5 of a misspelled word, though the daemon
  // is silent in both cases.
  EXPECT_EQ(client(noMode).status, 8);
}

TEST_F(DirgatedTest, OneServerDownLoginsStillSucceed) {
  const std::string uri = directory_->urlA() + ", " + directory_->downUrl();
  EXPECT_EQ(client({"BASIC", "alice", "alice-pw", "", "", uri}).status, 0);
  EXPECT_EQ(raw(Login{"GROUP", "alice", "alice-pw", "SW7", "PC1", uri, "", "kvmRole"}),
            "1\noperators\n");
  // Without this check the test would also pass if the second URL were never looked at.
  EXPECT_NE(debugLog().find("Skipping down server"), std::string::npos);
}

TEST_F(DirgatedTest, LdapsWithTheRightCa) {
  // client() names the right CA by default, and the daemon started by this call also answers the
  // raw request below.
  EXPECT_EQ(client({"BASIC", "alice", "alice-pw", "", "", directory_->ldapsUrlA()}).status, 0);
  EXPECT_EQ(raw(Login{"GROUP", "alice", "alice-pw", "SW7", "PC1", directory_->ldapsUrlA(), "",
                      "kvmRole"}),
            "1\noperators\n");
}

TEST_F(DirgatedTest, LdapsWithAWrongCaFails) {
  // This is the unit's first client call, so no daemon started with the right CA is running yet.
  ProgramResult r = client({"BASIC", "alice", "alice-pw", "", "", directory_->ldapsUrlA()},
                           directory_->wrongCaFile());
  EXPECT_EQ(r.status, 8);
  // A wrong password would give 8 as well, so the log has to show that the bind itself failed.
  EXPECT_NE(debugLog().find("Error: Bind failed! : -1"), std::string::npos);
}

TEST_F(DirgatedTest, ParallelRequestsGetTheirOwnAnswers) {
  startDaemon();
  const std::vector<std::pair<Login, std::string>> asks = {
      {{"BASIC", "alice", "alice-pw"}, "0\n"},
      {{"GROUP", "dave", "dave-pw", "SW7", "PC2", "", "", "kvmRole"}, "1\nengineers\n"},
      {{"ATTRIBUTE", "alice", "alice-pw", "", "", "", "kvmRole=*", "kvmRole"}, "1\nalice-role\n"},
      {{"BASIC", "bob", "wrong"}, "8\n"},
      {{"GROUP", "alice", "alice-pw", "SW7", "PC99", "", "", "kvmRole"}, "7\n"},
      {{"BASIC", "bob", "bob-pw"}, "0\n"},
  };
  // Six questions asked three times make 18 threads: slots 0, 6 and 12 hold the same question,
  // while neighbouring slots differ, so a swapped reply shows. The vector has its full size before
  // the threads start, and each thread writes its own element, so no lock is needed.
  std::vector<std::string> replies(asks.size() * 3);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < replies.size(); ++i)
    threads.emplace_back([&, i] { replies[i] = raw(asks[i % asks.size()].first); });
  for (std::thread& t : threads) t.join();
  for (size_t i = 0; i < replies.size(); ++i)
    EXPECT_EQ(replies[i], asks[i % asks.size()].second) << i;
  if (HasFailure()) std::cout << debugLog();
}

// Entries of a /proc folder of the process (its threads, its descriptors).
int countEntries(const std::string& folder) {
  // A folder that cannot be opened counts as 0. The entries "." and ".." are left out by their
  // first character.
  DIR* dir = ::opendir(folder.c_str());
  int count = 0;
  for (dirent* e = dir ? ::readdir(dir) : nullptr; e; e = ::readdir(dir))
    count += e->d_name[0] != '.';
  if (dir) ::closedir(dir);
  return count;
}

// Clients that connect and send nothing, or stop inside their request, hold
// up nobody: logins asked meanwhile are answered while those connections
// are still open, and the daemon closes them once their time is up.
TEST_F(DirgatedTest, SilentConnectionsHoldUpNoLogin) {
  // Unit time twice as slow: the daemon gives up a silent client after 10 s.
  std::ofstream(unit_.hostPath("/unit.conf"), std::ios::app) << "time_scale=2\n";
  startDaemon();
  const pid_t pid = readPidFile(unit_.hostPath(kDirgatePidPath).c_str());
  const std::string proc = "/proc/" + std::to_string(pid);
  // Taken after the first login and before the silent connections; the end of the test compares
  // with these numbers to see that no thread or descriptor was left over.
  const int threads = countEntries(proc + "/task");
  const int descriptors = countEntries(proc + "/fd");
  // Two clients send nothing, and the third stops in the middle of its second line, the user name.
  const std::vector<std::string> stalls = {"", "", "BASIC\nali"};
  std::vector<int> silent;
  for (const std::string& sent : stalls) {
    silent.push_back(connectServer(unit_.hostPath(kDirgateSocketPath), false));
    ASSERT_GE(silent.back(), 0);
    // For an empty string send returns 0, which equals its size, so one check serves all three.
    ASSERT_EQ(::send(silent.back(), sent.data(), sent.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(sent.size()));
  }
  std::vector<std::string> replies(3);
  std::vector<std::thread> asks;
  for (std::string& reply : replies)
    asks.emplace_back([&] { reply = raw(Login{"BASIC", "alice", "alice-pw"}); });
  for (std::thread& t : asks) t.join();
  for (const std::string& reply : replies) EXPECT_EQ(reply, "0\n");
  for (int fd : silent) {
    pollfd p{fd, POLLIN, 0};
    // A timeout of 0 only looks: the result 0 means that neither data nor a close has arrived, so
    // the connection is still open.
    EXPECT_EQ(::poll(&p, 1, 0), 0) << "given up before the logins were answered";
  }
  for (int fd : silent) {
    pollfd p{fd, POLLIN, 0};
    char byte;
    // Now the close is awaited. poll reports it as readable and read returns 0, whereas a reply
    // byte would make read return 1.
    EXPECT_EQ(::poll(&p, 1, 60000), 1);
    EXPECT_EQ(::read(fd, &byte, 1), 0) << "no reply to an unfinished request";
    ::close(fd);
  }
  // The daemon may still be tidying up when its close is seen here, so the counts are polled, not
  // compared once.
  EXPECT_TRUE(waitFor([&] {
    return countEntries(proc + "/task") == threads && countEntries(proc + "/fd") == descriptors;
  }));
  // Repeats the comparison so that a failure prints the actual counts.
  EXPECT_EQ(countEntries(proc + "/task"), threads);
  EXPECT_EQ(countEntries(proc + "/fd"), descriptors);
  EXPECT_EQ(raw(Login{"BASIC", "alice", "alice-pw"}), "0\n");  // still serving
  if (HasFailure()) std::cout << debugLog();
}

TEST_F(DirgatedTest, OverlongRequestLinesAreCut) {
  startDaemon();
  std::string request = "BASIC\n" + std::string(100000, 'a') + "\nalice-pw\n";
  // Mode, name and password are already there, so the loop starts at 3 and adds an empty line for
  // each remaining field. With fewer lines the request would be unfinished and get no reply.
  for (int i = 3; i < REQUEST_FIELD_COUNT; ++i) request += "\n";
  EXPECT_EQ(raw(request), "8\n");
  // The line feed at the end of the searched text makes the length exact: a name cut after 512
  // characters would not match.
  EXPECT_NE(debugLog().find("\tUsername : " + std::string(511, 'a') + "\n"), std::string::npos);
  EXPECT_EQ(raw(Login{"BASIC", "alice", "alice-pw"}), "0\n");  // still serving
}

TEST_F(DirgatedTest, PidFileLogAndSocketBelongToTheDaemonOnly) {
  startDaemon();
  pid_t pid = readPidFile(unit_.hostPath(kDirgatePidPath).c_str());
  EXPECT_TRUE(processHasName(pid, kDaemonName));
  EXPECT_EQ(unit_.readFile(kDirgatePidPath), std::to_string(pid));  // no line feed
  for (const char* path : {kDirgatePidPath, kDirgateDebugPath, kDirgateSocketPath}) {
    struct stat st;
    ASSERT_EQ(::lstat(unit_.hostPath(path).c_str(), &st), 0) << path;
    // The mask 077 covers the permissions of group and others, so only the owner may have any.
    EXPECT_EQ(st.st_mode & 077, 0u) << path;
  }
  const std::regex line(R"((Parent|Child) \[\d+\] .*)");
  std::istringstream log(debugLog());
  int parent = 0, child = 0;
  for (std::string text; std::getline(log, text);) {
    if (text.empty()) continue;  // after the few messages that end in a line feed of their own
    EXPECT_TRUE(std::regex_match(text, line)) << text;
    // rfind with position 0 tests the start of the line only, and the comparison adds 1 or 0.
    parent += text.rfind("Parent [", 0) == 0;
    child += text.rfind("Child [", 0) == 0;
  }
  // An empty log would pass the pattern check, so both kinds of line must have occurred.
  EXPECT_GT(parent, 0);
  EXPECT_GT(child, 0);
  // The number after "Parent" has to be the one in the pid file, which ties both files to the same
  // process.
  EXPECT_NE(debugLog().find("Parent [" + std::to_string(pid) + "] Initialized thread : 2"),
            std::string::npos);
}

TEST_F(DirgatedTest, CommandLine) {
  ProgramResult version = unit_.runProgram(DIRGATED_BIN, {"-v"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "Version: 2.0.0\n");
  ProgramResult help = unit_.runProgram(DIRGATED_BIN, {"--help"});
  EXPECT_EQ(help.status, 1);
  // Only the beginning of the help is compared, so options further down can change freely. It goes
  // to standard error, the version to standard output.
  EXPECT_EQ(help.err.rfind("usage: dirgated [options] \noptions:\n  -h, --help", 0), 0u)
      << help.err;
  EXPECT_EQ(unit_.runProgram(DIRGATED_BIN, {"-x"}).status, 0);
  struct stat st;
  // lstat has to fail for both paths: none of the three calls may leave a socket or a pid file
  // behind.
  EXPECT_NE(::lstat(unit_.hostPath(kDirgateSocketPath).c_str(), &st), 0);
  EXPECT_NE(::lstat(unit_.hostPath(kDirgatePidPath).c_str(), &st), 0);
}

// Files of the daemon are never written through a symbolic link.
TEST_F(DirgatedTest, LinkedDebugLogOrPidFileStopsTheStart) {
  // Nothing exists at this path, so a daemon that followed the link would create the file, and the
  // access check would find it.
  const std::string target = unit_.folder() + "/elsewhere";
  // Each link is removed at the end of its round, so the two files are tested one by one.
  for (const char* path : {kDirgateDebugPath, kDirgatePidPath}) {
    ASSERT_EQ(::symlink(target.c_str(), unit_.hostPath(path).c_str()), 0);
    ProgramResult r = unit_.runProgram(DIRGATED_BIN, {"-d"});
    EXPECT_EQ(r.status, 1) << path;
    // The message names the unit path, without the private folder in front.
    EXPECT_NE(r.out.find(std::string("Can't open ") + path + " : "), std::string::npos) << r.out;
    EXPECT_NE(::access(target.c_str(), F_OK), 0) << path;
    ::unlink(unit_.hostPath(path).c_str());
  }
}

}  // namespace
