// dirgatec as a program on a simulated unit: against a scripted listener on
// the unit's socket, against a stand-in daemon it has to start, and with
// SIGTERM while it waits.
#include "dirgate/DirgateClient.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <thread>

#include "dirgate/DaemonProcess.h"
#include "dirgate/DirgateProgram.h"
#include "dirgate/DirgateProtocol.h"
#include "tests/dirgate/DirgateUnit.h"

namespace {

// Accepts one connection on `path`, reads the 14 request lines and answers
// with the scripted bytes (after `release` turns true, when given).
class ScriptedListener {
 public:
  ScriptedListener(const std::string& path, std::string reply, std::atomic<bool>* release = nullptr)
      : reply_(std::move(reply)), release_(release) {
    // The socket is listening before the thread starts, so a client may connect as soon as the
    // constructor returns; its connection waits in the kernel's queue until serveOne() accepts it.
    // If the socket cannot be opened no thread runs, and connected() stays false.
    fd_ = openListeningSocket(path);
    if (fd_ >= 0) thread_ = std::thread([this] { serveOne(); });
  }
  ~ScriptedListener() {
    // The thread uses fd_ and the other members, so it must end before the descriptor is closed.
    // When no client ever connects this takes up to the 15 s of the poll in serveOne().
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
  }
  // Waits for the exchange to end; the request's bytes.
  std::string request() {
    // request_ and connected_ are plain members written by the thread; joining first is what makes
    // reading them here free of a race. A second call finds nothing to join and returns the same
    // result.
    if (thread_.joinable()) thread_.join();
    return request_;
  }
  bool connected() {
    if (thread_.joinable()) thread_.join();
    return connected_;
  }
  // True once the request has been read (before the reply).
  bool received() const { return received_; }

 private:
  void serveOne() {
    pollfd p{fd_, POLLIN, 0};
    // The time limit keeps a test whose client never connects from hanging in the join; connected_
    // then stays false and request_ empty.
    if (::poll(&p, 1, 15000) != 1) return;
    int conn = ::accept(fd_, nullptr, nullptr);
    connected_ = true;
    char buf[4096];
    // A stream socket may deliver the request in several pieces, so newlines are counted over all
    // that has arrived. A client that closes early ends the loop with a shorter request.
    while (std::count(request_.begin(), request_.end(), '\n') < REQUEST_FIELD_COUNT) {
      ssize_t n = ::read(conn, buf, sizeof buf);
      if (n <= 0) break;
      request_.append(buf, static_cast<size_t>(n));
    }
    received_ = true;
    // Holding back the reply keeps the client process alive and waiting while the test inspects
    // it. After 15 s the reply goes out even without a release.
    if (release_) waitFor([this] { return release_->load(); }, 15000);
    // An empty reply means closing without an answer. MSG_NOSIGNAL turns a client that has already
    // gone into an error instead of a SIGPIPE that would kill the test program; the mark added to
    // request_ then makes an exact comparison of the request fail.
    if (!reply_.empty() && ::send(conn, reply_.data(), reply_.size(), MSG_NOSIGNAL) < 0)
      request_ += "(write failed)";
    ::close(conn);
  }

  int fd_ = -1;
  std::string reply_;
  // Not owned: the flag must outlive the thread, so a test declares it before the listener. Null
  // means reply at once.
  std::atomic<bool>* release_;
  std::string request_;
  bool connected_ = false;
  // Atomic because, unlike request_ and connected_, it is read while the thread is still running.
  std::atomic<bool> received_{false};
  std::thread thread_;
};

// The order matters to the tests below: one replaces the first entry to change the mode, another
// drops the last to leave out the URI.
const std::vector<std::string> kBasicArgs = {
    "--mode=BASIC",    "--user=jdoe", "--pass=pw",        "--searchdn=cn=search",
    "--searchpass=sp", "--base=dc=x", "--uidmask=uid=%1", "--uri=ldap://a:389"};

class DirgateClientTest : public ::testing::Test {
 protected:
  std::string socketPath() const { return unit_.hostPath(kDirgateSocketPath); }
  std::string commandsLog() const { return unit_.readFile("/var/log/commands.log"); }
  DirgateUnit unit_;
};

TEST_F(DirgateClientTest, EveryReplyMapsToItsWordAndExitStatus) {
  struct Case {
    const char* reply;
    const char* out;
    int status;
  };
  // For the digits the exit status equals the reply, so "3" gives 3. An unknown reply and a closed
  // connection both count as access denied, status 8. Reply 1 carries a second line, which is
  // printed with its own newline and one more.
  const Case cases[] = {
      {"0\n", "ACCEPTED\n", 0},           {"1\nadmins\n", "ACCEPTED (SPECIAL)\nadmins\n\n", 1},
      {"2\n", "INVALID USERNAME\n", 2},   {"3\n", "INVALID PASSWORD\n", 3},
      {"4\n", "INVALID ATTRIBUTES\n", 4}, {"5\n", "INVALID MODE\n", 5},
      {"6\n", "INVALID APPLIANCE\n", 6},  {"7\n", "INVALID TARGET\n", 7},
      {"8\n", "ACCESS_DENIED\n", 8},      {"9\n", "QUERY FAILED\n", 9},
      {"A\n", "ACCESS_DENIED\n", 8},      {"", "ACCESS_DENIED\n", 8},  // closed without a reply
  };
  for (const Case& c : cases) {
    // The listener lives for one round: its destructor joins and closes before the next round
    // opens the same path.
    ScriptedListener listener(socketPath(), c.reply);
    ProgramResult r = unit_.runClient(kBasicArgs);
    EXPECT_TRUE(listener.connected()) << c.reply;
    EXPECT_EQ(r.out, c.out) << c.reply;
    EXPECT_EQ(r.status, c.status) << c.reply;
  }
  EXPECT_EQ(commandsLog().find("dirgated"), std::string::npos);  // never needed a start
}

TEST_F(DirgateClientTest, SpecialValueLineIsCutAt1023Bytes) {
  ScriptedListener listener(socketPath(), "1\n" + std::string(2000, 'v') + "\n");
  ProgramResult r = unit_.runClient(kBasicArgs);
  EXPECT_EQ(r.status, 1);
  // The newline that ended the value lies beyond the cut, so one newline follows the 1023 bytes
  // here, where the short value "admins" is followed by two.
  EXPECT_EQ(r.out, "ACCEPTED (SPECIAL)\n" + std::string(1023, 'v') + "\n");
}

TEST_F(DirgateClientTest, RequestIsTheFourteenFieldsInOrder) {
  ScriptedListener listener(socketPath(), "0\n");
  const std::string longUser(300, 'u');
  // The options come in a different order from the request, one with its value as a separate
  // argument, and with spaces, "=" and "#" inside values. The request must still have the fixed
  // order, and the 300-byte user name must arrive uncut.
  ProgramResult r =
      unit_.runClient({"--roattr=role", "--targetmask", "cn=%1", "--appmask=cn=%1#o=x",
                       "--attrmask=a=*", "--uidmask=uid=%1", "--base=dc=x", "--searchpass=sp",
                       "--searchdn=cn=s,dc=x", "--uri=ldap://a, ldaps://b:636", "--targetid=PC 1",
                       "--appid=SW7", "--pass=p w", "--user=" + longUser, "--mode=GROUP"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(listener.request(),
            "GROUP\n" + longUser +
                "\np w\nSW7\nPC 1\nldap://a, ldaps://b:636\ncn=s,dc=x\nsp\ndc=x\nuid=%1\n"
                "a=*\ncn=%1#o=x\ncn=%1\nrole\n");
}

// The form the login code sends: no mode-specific options at all.
TEST_F(DirgateClientTest, AttributeRequestWithoutItsMasksSendsEmptyLines) {
  ScriptedListener listener(socketPath(), "0\n");
  std::vector<std::string> args = kBasicArgs;
  // Fields are told apart by position, so one that is not given still takes a line: the two after
  // the password and the last four are empty, which keeps the total at 14.
  args[0] = "--mode=ATTRIBUTE";
  EXPECT_EQ(unit_.runClient(args).status, 0);
  EXPECT_EQ(listener.request(),
            "ATTRIBUTE\njdoe\npw\n\n\nldap://a:389\ncn=search\nsp\ndc=x\nuid=%1\n\n\n\n\n");
}

TEST_F(DirgateClientTest, BadArgumentsEndBeforeAnyConnection) {
  struct Case {
    std::vector<std::string> args;
    const char* out;
    int status;
  };
  std::vector<std::string> noUri(kBasicArgs.begin(), kBasicArgs.end() - 1);
  // The mode is case-sensitive, and a bad one is reported even when an unknown option follows it.
  // Help leaves standard output empty and ends with 1, while the version ends with 0.
  const Case cases[] = {
      {{"--mode=basic"}, "INVALID MODE\n", 5},
      {{"--user=x", "--mode=Basic", "--bogus"}, "INVALID MODE\n", 5},
      {noUri, "QUERY FAILED\n", 9},
      {{"--mode=BASIC"}, "QUERY FAILED\n", 9},
      {{"-x"}, "QUERY FAILED\n", 9},
      {{"--user"}, "QUERY FAILED\n", 9},
      {{"-v"}, "Version: 2.0.0\n", 0},
      {{"-h"}, "", 1},
  };
  for (const Case& c : cases) {
    ProgramResult r = unit_.runClient(c.args);
    EXPECT_EQ(r.out, c.out) << c.args[0];
    EXPECT_EQ(r.status, c.status) << c.args[0];
  }
  const std::string help = unit_.runClient({"-h"}).err;
  // rfind with position 0 matches only at the start, so nothing may precede the usage text.
  EXPECT_EQ(help.rfind("usage: dirgatec [options] \noptions:\n", 0), 0u);
  EXPECT_NE(help.find("\n  --mode [BASIC|ATTRIBUTE|GROUP]\t\t"), std::string::npos) << help;
  // The missing option is named beside the result word, without -d too.
  EXPECT_EQ(unit_.runClient(noUri).err, "dirgatec: missing required option --uri\n");
  EXPECT_EQ(unit_.runClient({"--mode=BASIC"}).err, "dirgatec: missing required option --user\n");
  ProgramResult debug = unit_.runClient([&] {
    std::vector<std::string> a{"-d"};
    a.insert(a.end(), noUri.begin(), noUri.end());
    return a;
  }());
  EXPECT_NE(debug.out.find("\nError: missing uri parameter\nQUERY FAILED\n"), std::string::npos)
      << debug.out;
  // No listener was set up, so an attempt to connect would have led to a daemon start in the log.
  // The check after it makes sure that no socket was created either.
  EXPECT_EQ(commandsLog().find("dirgated"), std::string::npos);
  struct stat st;
  EXPECT_NE(::lstat(socketPath().c_str(), &st), 0);
}

TEST_F(DirgateClientTest, PasswordsAppearNeitherInDebugOutputNorInTheProcessListing) {
  std::atomic<bool> release{false};
  ScriptedListener listener(socketPath(), "0\n", &release);
  std::string cmdline;
  // One password is joined to its option by "=" and the other is a separate argument, so hiding is
  // tested for both forms. The basic passwords are removed below, leaving one of each.
  std::vector<std::string> args{"-d", "--pass=Secret-User-1", "--searchpass", "Secret-Search-2"};
  args.insert(args.end(), kBasicArgs.begin(), kBasicArgs.end());
  args.erase(std::remove_if(
                 args.begin(), args.end(),
                 [](const std::string& a) { return a == "--pass=pw" || a == "--searchpass=sp"; }),
             args.end());
  ProgramResult r = unit_.runClient(args, {}, [&](pid_t pid) {
    // Once the request has been read, the client has parsed its arguments and is waiting for the
    // reply, so its command line is read at a point where the passwords must already be gone from
    // it.
    waitFor([&] { return listener.received(); }, 15000);
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    cmdline.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    release = true;
  });
  EXPECT_EQ(r.status, 0);
  // Shows that the real password did reach the request, so its absence from the output is not due
  // to its being lost.
  EXPECT_NE(listener.request().find("\nSecret-User-1\n"), std::string::npos);
  EXPECT_NE(r.out.find("Option: pass\t= ****"), std::string::npos) << r.out;
  for (const std::string& text : {r.out, r.err, cmdline}) {
    EXPECT_EQ(text.find("Secret-User-1"), std::string::npos) << text;
    EXPECT_EQ(text.find("Secret-Search-2"), std::string::npos) << text;
  }
  // An empty or unreadable command line would pass the checks above; finding a harmless option
  // proves that the listing was really read.
  EXPECT_NE(cmdline.find("--user=jdoe"), std::string::npos);
}

TEST_F(DirgateClientTest, StartsTheDaemonWhenNobodyListensAndTheSecondTrySucceeds) {
  unit_.linkDaemon(DIRGATE_STANDIN_BIN);
  std::ofstream(unit_.folder() + "/standin.reply") << "1\nops\n";
  std::vector<std::string> args{"-d"};
  args.insert(args.end(), kBasicArgs.begin(), kBasicArgs.end());
  ProgramResult r = unit_.runClient(args);
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("Opening socket: /tmp/dirgate.sock (1 try) ... "), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\nError: failed opening socket: /tmp/dirgate.sock\nStarting server"),
            std::string::npos);
  EXPECT_NE(r.out.find("(2 try) ... done"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("(3 try)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("ACCEPTED (SPECIAL)\nops\n\n"), std::string::npos);
  EXPECT_NE(commandsLog().find("/usr/bin/dirgated -d"), std::string::npos) << commandsLog();
  EXPECT_EQ(unit_.readFile("/standin.request").substr(0, 11), "BASIC\njdoe\n");
}

TEST_F(DirgateClientTest, NoDaemonAfterThreeStartsIsQueryFailed) {
  unit_.linkDaemon("");
  ProgramResult r = unit_.runClient(kBasicArgs);
  EXPECT_EQ(r.status, 9);
  EXPECT_EQ(r.out, "QUERY FAILED\n");
  const std::string log = commandsLog();
  size_t starts = 0;
  for (size_t at = log.find("dirgated"); at != std::string::npos; at = log.find("dirgated", at + 1))
    ++starts;
  EXPECT_EQ(starts, 3u) << log;
}

// A symbolic link at the socket's path is never connected through.
TEST_F(DirgateClientTest, SocketPathThatIsALinkIsNotFollowed) {
  const std::string decoyPath = unit_.folder() + "/decoy.sock";
  // Had the client followed the link, the decoy's "0" would have made it end with status 0 instead
  // of 9.
  ScriptedListener decoy(decoyPath, "0\n");
  ASSERT_EQ(::symlink(decoyPath.c_str(), socketPath().c_str()), 0);
  unit_.linkDaemon("");
  ProgramResult r = unit_.runClient(kBasicArgs);
  EXPECT_EQ(r.status, 9);
  {
    // Release the decoy's wait with a connection of our own.
    const int fd = connectServer(decoyPath, false);
    // Closing without sending makes the decoy's read return 0, so request() below returns at once
    // instead of after the 15 s limit. The decoy serves one connection, so a client that had come
    // first would show up in the request.
    if (fd >= 0) ::close(fd);
  }
  EXPECT_EQ(decoy.request().find("jdoe"), std::string::npos);
}

class DirgateClientSigtermTest : public DirgateClientTest {
 protected:
  // Runs the client against a stand-in that never answers and sends it
  // SIGTERM once the stand-in holds the request (and `beforeTerm` ran).
  ProgramResult runAndTerminate(const std::function<void()>& beforeTerm = {}) {
    unit_.linkDaemon(DIRGATE_STANDIN_BIN);
    std::ofstream(unit_.folder() + "/standin.hang");  // NOLINT(bugprone-unused-raii): an empty file
    const std::string requestFile = unit_.folder() + "/standin.request";
    return unit_.runClient(kBasicArgs, {}, [&](pid_t pid) {
      struct stat st;
      waitFor([&] { return ::stat(requestFile.c_str(), &st) == 0; }, 20000);
      if (beforeTerm) beforeTerm();
      ::kill(pid, SIGTERM);
    });
  }
};

TEST_F(DirgateClientSigtermTest, SigtermStopsTheDaemonNamedByThePidFile) {
  ProgramResult r = runAndTerminate();
  EXPECT_EQ(r.status, 9);
  EXPECT_EQ(r.out, "QUERY FAILED\n");
  pid_t daemon = readPidFile(unit_.hostPath(kDirgatePidPath).c_str());
  // The daemon ends on its own time after the signal, hence the wait. Checking the name as well as
  // the pid keeps a reused pid from passing for the daemon.
  EXPECT_TRUE(waitFor([daemon] { return !processHasName(daemon, kDaemonName); }, 5000));
}

// A pid file that names some other process: nothing is signalled.
TEST_F(DirgateClientSigtermTest, PidFileOfAnotherProcessIsNotSignalled) {
  // A live child that does not bear the daemon's name, for the pid file to point at.
  pid_t other = ::fork();
  if (other == 0) {
    ::pause();
    _exit(0);
  }
  const std::string pidPath = unit_.hostPath(kDirgatePidPath);
  pid_t standIn = -1;
  ProgramResult r = runAndTerminate([&] {
    standIn = readPidFile(pidPath.c_str());
    std::ofstream(pidPath, std::ios::trunc) << other;
  });
  EXPECT_EQ(r.status, 9);
  EXPECT_EQ(r.out, "QUERY FAILED\n");
  int status = 0;
  // With WNOHANG, 0 means the child has not ended; had it been killed, its pid would be returned.
  EXPECT_EQ(::waitpid(other, &status, WNOHANG), 0);  // still alive
  ::kill(other, SIGKILL);
  ::waitpid(other, &status, 0);
  // The stand-in was spared too; put its pid back so the unit stops it.
  EXPECT_TRUE(processHasName(standIn, kDaemonName));
  std::ofstream(pidPath, std::ios::trunc) << standIn;
}

}  // namespace
