// The checks through handleRequest: raw request lines in, the reply out,
// against the two directory servers of TestDirectory.
#include "dirgate/daemon/DirectoryChecks.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include "dirgate/DirgateProtocol.h"
#include "dirgate/daemon/DirgateDaemon.h"
#include "dirgate/testsupport/DirectoryTest.h"

namespace {

using Ask = TestLogin;

// Runs complete requests through the daemon's handler over a socket pair, so a case covers
// parsing, the checks and the reply format together.
class DirectoryChecksTest : public DirectoryTest {
 protected:
  void TearDown() override {
    // Test passwords such as "alice-pw" contain "-pw", so one search of the log after each test
    // shows whether a password was written to it.
    EXPECT_EQ(log().find("-pw"), std::string::npos) << "a password in the log";
    DirectoryTest::TearDown();
  }

  // Serves `request` as the daemon's worker does; the reply's bytes.
  static std::string serve(const std::string& request) {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return "socketpair failed";
    // One thread plays both ends, so the whole request has to fit into the socket's buffer before
    // the handler starts reading.
    if (::write(pair[0], request.data(), request.size()) != static_cast<ssize_t>(request.size()))
      return "write failed";
    ::shutdown(pair[0], SHUT_WR);
    // The read loop below ends at end of stream, so the handler must have closed or shut down its
    // end by the time it returns; just pair[0] is closed here.
    handleRequest(pair[1]);
    std::string reply;
    char buf[4096];
    for (ssize_t n; (n = ::read(pair[0], buf, sizeof buf)) > 0;)
      reply.append(buf, static_cast<size_t>(n));
    ::close(pair[0]);
    return reply;
  }

  std::string ask(const Ask& a) { return serve(a.lines(*directory_)); }
};

// `what` is printed when a reply differs, to tell apart the rows of a table that share one
// assertion.
struct Case {
  const char* what;
  Ask ask;
  std::string reply;
};

TEST_F(DirectoryChecksTest, BasicCheck) {
  // The user search starts with the server listed last, so "dup" is found on B. The password
  // "dup-a" then fails, because there is no second try on A.
  const std::string both = directory_->urlA() + ", " + directory_->urlB();
  std::vector<Case> cases = {
      {"right password", {"BASIC", "alice", "alice-pw"}, "0\n"},
      {"wrong password", {"BASIC", "alice", "bob-pw"}, "8\n"},
      {"unknown user", {"BASIC", "nobody", "x"}, "8\n"},
      {"user on B through a reference", {"BASIC", "bob", "bob-pw"}, "0\n"},
      {"both servers: B first", {"BASIC", "dup", "dup-b", "", "", both}, "0\n"},
      {"both servers: A not used", {"BASIC", "dup", "dup-a", "", "", both}, "8\n"},
      {"escaped name is nobody", {"BASIC", "alic\\65", "alice-pw"}, "8\n"},
      {"wildcard name is nobody", {"BASIC", "al*", "alice-pw"}, "8\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(ask(c.ask), c.reply) << c.what;
}

// The log must show the refusal and no connection attempt, which proves that the password is
// tested before any search.
TEST_F(DirectoryChecksTest, EmptyPasswordIsDeniedWithoutAnyServer) {
  EXPECT_EQ(ask({"BASIC", "alice", ""}), "8\n");
  EXPECT_EQ(ask({"GROUP", "alice", "", "SW7", "PC1"}), "8\n");
  EXPECT_EQ(serve("BASIC\nalice\n"), "8\n");  // a short request: the rest is empty
  EXPECT_NE(log().find("Empty password so access denied!"), std::string::npos);
  EXPECT_EQ(log().find("Connecting to"), std::string::npos);
}

// The replies show three outcomes: 1 with a value on a second line, 0 when the filter matches but
// there is no value to send, and 8 when the filter or the password fails.
TEST_F(DirectoryChecksTest, AttributeCheck) {
  std::vector<Case> cases = {
      {"role attribute",
       {"ATTRIBUTE", "alice", "alice-pw", "", "", "", "kvmRole=*"},
       "1\nalice-role\n"},
      {"matching, no special attribute named",
       {"ATTRIBUTE", "alice", "alice-pw", "", "", "", "kvmRole=*", ""},
       "0\n"},
      {"empty filter form", {"ATTRIBUTE", "carol", "carol-pw", "", "", "", "", ""}, "0\n"},
      {"user without the attribute",
       {"ATTRIBUTE", "carol", "carol-pw", "", "", "", "kvmRole=*"},
       "8\n"},
      {"value cut",
       {"ATTRIBUTE", "longrole", "long-pw", "", "", "", "kvmRole=*"},
       "1\n" + std::string(1023, 'r') + "\n"},
      {"user on B", {"ATTRIBUTE", "bob", "bob-pw", "", "", "", "uid=bob"}, "1\nbob-role\n"},
      {"wrong password", {"ATTRIBUTE", "alice", "x", "", "", "", "kvmRole=*"}, "8\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(ask(c.ask), c.reply) << c.what;
}

// The codes 6 and 7 name the lookup that failed. Carol's two rows both end in 8, once for lack of
// a shared group and once because the shared group lies outside the switch.
TEST_F(DirectoryChecksTest, GroupCheck) {
  std::vector<Case> cases = {
      {"shared group under the switch",
       {"GROUP", "alice", "alice-pw", "SW7", "PC1"},
       "1\noperators\n"},
      {"unknown switch", {"GROUP", "alice", "alice-pw", "SW99", "PC1"}, "6\n"},
      {"unknown target", {"GROUP", "alice", "alice-pw", "SW7", "PC99"}, "7\n"},
      {"nested user group", {"GROUP", "dave", "dave-pw", "SW7", "PC2"}, "1\nengineers\n"},
      {"primary groups", {"GROUP", "frank", "frank-pw", "SW7", "PC4"}, "1\nprimaries\n"},
      {"no shared group", {"GROUP", "carol", "carol-pw", "SW7", "PC1"}, "8\n"},
      {"shared group not under the switch", {"GROUP", "carol", "carol-pw", "SW7", "PC5"}, "8\n"},
      {"other switch", {"GROUP", "alice", "alice-pw", "SW8", "PC1"}, "8\n"},
      {"no special attribute named",
       {"GROUP", "alice", "alice-pw", "SW7", "PC1", "", "", ""},
       "0\n"},
      {"wrong password", {"GROUP", "alice", "x", "SW7", "PC1"}, "8\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(ask(c.ask), c.reply) << c.what;
}

TEST_F(DirectoryChecksTest, GroupNestingCycleEndsDenied) {
  // The reply arriving at all is part of the test: an expansion that added known groups again
  // would not finish.
  EXPECT_EQ(ask({"GROUP", "erin", "erin-pw", "SW7", "PC3"}), "8\n");
  const std::string text = log();
  EXPECT_NE(text.find(" Expanding user group : cn=CycleB,ou=groups,dc=test"), std::string::npos);
  EXPECT_NE(text.find("--- no intersections found - ACCESS DENIED ---"), std::string::npos);
}

// Modes are compared with case, so "Basic" is not "BASIC". The password is still checked first,
// and a wrong one gets the normal denial.
TEST_F(DirectoryChecksTest, UnknownModeAfterPassedBasicCheckGetsNoReply) {
  EXPECT_EQ(ask({"Basic", "alice", "alice-pw"}), "");
  EXPECT_EQ(ask({"", "alice", "alice-pw"}), "");
  EXPECT_EQ(ask({"Basic", "alice", "wrong"}), "8\n");
}

TEST_F(DirectoryChecksTest, DownServerIsSkippedAndLoginsStillSucceed) {
  // The unreachable server is listed last, so the user search tries it first.
  const std::string uri = directory_->urlA() + ", " + directory_->downUrl();
  EXPECT_EQ(ask({"BASIC", "alice", "alice-pw", "", "", uri}), "0\n");
  // A group request walks the servers several times, so a server that failed in one walk can be
  // skipped in a later one.
  EXPECT_EQ(ask({"GROUP", "alice", "alice-pw", "SW7", "PC1", uri}), "1\noperators\n");
  EXPECT_NE(log().find("Skipping down server"), std::string::npos);
}

TEST_F(DirectoryChecksTest, OverlongLinesAreCut) {
  Ask a{"BASIC", std::string(600, 'a'), "alice-pw"};
  std::string request = a.lines(*directory_);
  EXPECT_EQ(serve(request), "8\n");
  // Of the 600 bytes 511 are kept; the other 89 must be thrown away and not be read as the next
  // field.
  EXPECT_NE(log().find("\tUsername : " + std::string(511, 'a') + "\n"), std::string::npos);
  EXPECT_NE(log().find("\tApp ID : SW7\n"), std::string::npos);  // the next line read whole
}

TEST(FindIntersection, GroupMustLieUnderTheAppliance) {
  const std::string sw7 = "cn=SW7,ou=Switches,dc=x";
  // A group beside the switch has the same number of components but differs in the first one.
  EXPECT_FALSE(findIntersection(sw7, {"cn=Ops,ou=Switches,dc=x"}, {"cn=Ops,ou=Switches,dc=x"}));
  // "cn=A,dc=x" is shared too and comes first, but with two components against three it cannot lie
  // under the switch, so the search goes on.
  EXPECT_EQ(findIntersection(sw7, {"cn=A,dc=x", "cn=Ops,cn=SW7,ou=Switches,dc=x"},
                             {"cn=Ops,cn=SW7,ou=Switches,dc=x", "cn=A,dc=x"}),
            std::optional<std::string>("cn=Ops,cn=SW7,ou=Switches,dc=x"));
  EXPECT_FALSE(findIntersection(sw7, {"CN=Ops,cn=SW7,ou=Switches,dc=x"},
                                {"cn=Ops,cn=SW7,ou=Switches,dc=x"}));
  EXPECT_FALSE(findIntersection(sw7, {}, {"cn=Ops,cn=SW7,ou=Switches,dc=x"}));
  EXPECT_FALSE(findIntersection(sw7, {"cn=Ops,cn=SW7,ou=Switches,dc=x"}, {}));
  // The name "cn=SW7" alone is not enough: the comparison from the root end already stops at
  // "ou=Other".
  EXPECT_FALSE(findIntersection(sw7, {"cn=SW7,ou=Other,dc=x"}, {"cn=SW7,ou=Other,dc=x"}));
}

}  // namespace
