// The walk against two real directory servers (see TestDirectory).
#include "dirgate/daemon/ServerWalk.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "dirgate/LdapFilter.h"
#include "dirgate/testsupport/DirectoryTest.h"

namespace {

// Holds plain strings so that it outlives the search result and the connection it was read from.
struct Found {
  std::string dn;
  std::string address;
  std::string description;
};

class ServerWalkTest : public DirectoryTest {
 protected:
  // Leaves the other phase defaults alone: the search base is the URL's own DN, the down list is
  // consulted and the first entry ends the walk. The default order here is last-in-first-out,
  // unlike WalkPhase's own.
  static WalkPhase userSearch(const std::string& filter,
                              PopOrder order = PopOrder::LastInFirstOut) {
    WalkPhase phase;
    phase.order = order;
    phase.filter = filter;
    return phase;
  }

  // Runs the phase over `uris` joined with `base`; the entries found.
  std::vector<Found> walk(const WalkPhase& phase, const std::string& uris, const std::string& base,
                          StringList& downList, ServerWalk* state = nullptr) {
    // A fresh walk for every call, so the to-do and searched lists start anew while `downList`
    // carries over from one call to the next.
    ServerWalk w = startWalk(uris, base, downList);
    std::vector<Found> found;
    runWalk(phase, account_, w, [&found](LDAP* ld, LDAPMessage* result, const WalkServer& server) {
      // A search without a result still calls the visitor, and the libldap iterators below need a
      // real message.
      if (!result) return;
      for (LDAPMessage* e = ldap_first_entry(ld, result); e; e = ldap_next_entry(ld, e)) {
        StringList description = entryValues(ld, e, "description");
        // Everything is copied into strings here, because the connection is open only during this
        // call. An entry without a description gives an empty string.
        found.push_back(
            {entryDn(ld, e), server.address, description.empty() ? "" : description[0]});
      }
    });
    // The copy keeps its pointer to the caller's down list, so `state` must not be used after that
    // list is gone.
    if (state) *state = w;
    return found;
  }

  // Not const, so that a test can spoil the password. GoogleTest builds a new fixture object for
  // each test, so the change does not spread.
  SearchAccount account_{TestDirectory::kSearchDn, TestDirectory::kSearchPass};
};

// bob exists only on server B. A's subtree search from dc=test meets the referral object ou=remote
// and returns it as a search reference, which the walk queues and then searches as its second
// server.
TEST_F(ServerWalkTest, UserOnServerBIsFoundThroughASearchReference) {
  StringList down;
  ServerWalk state;
  std::vector<Found> found =
      walk(userSearch("(&(uid=bob))"), directory_->urlA(), "dc=test", down, &state);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].dn, "uid=bob,ou=remote,dc=test");
  EXPECT_EQ(found[0].address, directory_->urlB());
  ASSERT_EQ(state.searched.size(), 2u);
  EXPECT_EQ(state.searched[0], directory_->urlA() + "/dc=test");
  // A prefix test: rfind from position 0 gives 0 only when the text starts so. Whatever the
  // reference URL carries after its DN may vary.
  EXPECT_EQ(state.searched[1].rfind(directory_->urlB() + "/ou=remote,dc=test", 0), 0u)
      << state.searched[1];
  EXPECT_NE(log().find("      References : 1 "), std::string::npos);
}

// Here the search base itself falls under the referral object, so A answers the whole search with
// result code 10 (referral) and no entries, where the test above gets a reference within a
// successful search.
TEST_F(ServerWalkTest, UserOnServerBIsFoundThroughAReferral) {
  StringList down;
  std::vector<Found> found =
      walk(userSearch("(&(uid=bob))"), directory_->urlA(), TestDirectory::kRemoteBase, down);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].address, directory_->urlB());
  const std::string text = log();
  EXPECT_NE(text.find("      Result code : 10"), std::string::npos);
  EXPECT_NE(text.find("      Referrals : 1 [+]"), std::string::npos);
  EXPECT_NE(text.find("        [+] " + directory_->urlB() + "/ou=remote,dc=test"),
            std::string::npos);
}

// Last-in-first-out: with A and B listed, B is searched first and A only
// when B has no such entry; first-in-first-out is the other way round.
TEST_F(ServerWalkTest, OrderDecidesWhichOfTwoEqualNamesIsFound) {
  StringList down;
  // The separators differ between these tests on purpose of coverage: comma and blank here, a lone
  // comma or a lone blank further down.
  const std::string uris = directory_->urlA() + ", " + directory_->urlB();
  // The list is A, B. Taking the last gives B, whose entry ends the walk, so A's entry of the same
  // name is not seen and the count is 1.
  std::vector<Found> lifo = walk(userSearch("(&(uid=dup))"), uris, "dc=test", down);
  ASSERT_EQ(lifo.size(), 1u);
  EXPECT_EQ(lifo[0].description, "server B");
  std::vector<Found> fifo =
      walk(userSearch("(&(uid=dup))", PopOrder::FirstInFirstOut), uris, "dc=test", down);
  ASSERT_EQ(fifo.size(), 1u);
  EXPECT_EQ(fifo[0].description, "server A");

  // Without the stop rule both servers are searched, and the entries arrive in queue order, A
  // before B.
  WalkPhase everyServer = userSearch("(&(uid=dup))", PopOrder::FirstInFirstOut);
  everyServer.stopAtFirstEntry = false;
  std::vector<Found> all = walk(everyServer, uris, "dc=test", down);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].description, "server A");
  EXPECT_EQ(all[1].description, "server B");
}

TEST_F(ServerWalkTest, DownServerGoesOnTheDownListAndIsSkippedLater) {
  StringList down;
  // The down server comes first in a first-in-first-out walk, so it is tried before alice is found
  // on A. The other way round, the walk would stop before reaching it.
  const std::string uris = directory_->downUrl() + "," + directory_->urlA();
  WalkPhase phase = userSearch("(&(uid=alice))", PopOrder::FirstInFirstOut);
  phase.downListAddLine = "Adding %s to downlist.";
  EXPECT_EQ(walk(phase, uris, "dc=test", down).size(), 1u);
  EXPECT_EQ(down, StringList{directory_->downUrl()});
  EXPECT_NE(log().find("Adding " + directory_->downUrl() + " to downlist."), std::string::npos);
  // Must be checked before the second walk, since log() returns everything the test has logged so
  // far.
  EXPECT_EQ(log().find("Skipping down server"), std::string::npos);

  EXPECT_EQ(walk(phase, uris, "dc=test", down).size(), 1u);
  EXPECT_NE(log().find("Skipping down server"), std::string::npos);
  // A skipped server is not bound again and so is not added a second time.
  EXPECT_EQ(down.size(), 1u);

  phase.consultDownList = false;  // tried again, and still down
  walk(phase, uris, "dc=test", down);
  // The list keeps duplicates: the repeated failure appends the same URL, taking the size from 1
  // to 2.
  EXPECT_EQ(down.size(), 2u);
}

// A server that takes the connection but never answers costs the bind's
// time-out, not the worker.
TEST_F(ServerWalkTest, SilentServerIsGivenUpAndPutDown) {
  int fd = -1;
  // The kernel completes connections from the listen queue, so connecting works and only the bind
  // gets no answer. `fd` has to stay open until the walk is over, or connections would be refused
  // instead.
  const int port = bindSilentPort(fd);
  ASSERT_GT(port, 0);
  const std::string silent = "ldap://127.0.0.1:" + std::to_string(port);
  StringList down;
  WalkPhase phase = userSearch("(&(uid=alice))", PopOrder::FirstInFirstOut);
  EXPECT_EQ(walk(phase, silent + " " + directory_->urlA(), "dc=test", down).size(), 1u);
  EXPECT_EQ(down, StringList{silent});
  ::close(fd);
}

TEST_F(ServerWalkTest, WrongSearchPasswordPutsTheServerDown) {
  StringList down;
  account_.password = "wrong";
  EXPECT_TRUE(walk(userSearch("(&(uid=alice))"), directory_->urlA(), "dc=test", down).empty());
  EXPECT_EQ(down, StringList{directory_->urlA()});
  // 49 is LDAP's invalid-credentials code. The server is up and answering, yet a rejected search
  // account puts it on the down list just like a refused connection.
  EXPECT_NE(log().find("Error: Bind failed! : 49"), std::string::npos);
}

TEST_F(ServerWalkTest, HostileUserNamesMatchNoEntry) {
  StringList down;
  // Each name holds filter syntax: wildcards, parentheses or backslash escapes. Put into the
  // filter as it stands, alic\65 would mean alice, since 65 is the hex code of e.
  for (const char* name :
       {"*", "al*", "*)(uid=*", "x)(|(uid=*", "alic\\65", "\\2a", "a\\29\\28uid=\\2a"}) {
    const std::string filter = buildUserFilter("uid=%1", name);
    EXPECT_TRUE(walk(userSearch(filter), directory_->urlA(), "dc=test", down).empty())
        << name << " " << filter;
  }
  // The counterpart: a plain name through the same filter builder does find its entry, so the
  // empty results above come from the names and not from a search that finds nothing at all.
  EXPECT_EQ(
      walk(userSearch(buildUserFilter("uid=%1", "alice")), directory_->urlA(), "dc=test", down)
          .size(),
      1u);
  // A failed bind would also give empty results, and later rounds would skip the server. An empty
  // down list rules that out.
  EXPECT_TRUE(down.empty()) << log();
}

class SecureWalkTest : public ServerWalkTest {
 protected:
  // Options set on a null handle become libldap's process-wide defaults, so they outlast the test,
  // and each secure test picks its CA first.
  void useCa(const std::string& file) {
    ASSERT_EQ(ldap_set_option(nullptr, LDAP_OPT_X_TLS_CACERTFILE, file.c_str()), LDAP_OPT_SUCCESS);
    // The new TLS context must come after the CA file is set, because it is built from the current
    // options. Zero asks for a client-side context.
    int client = 0;
    ASSERT_EQ(ldap_set_option(nullptr, LDAP_OPT_X_TLS_NEWCTX, &client), LDAP_OPT_SUCCESS);
  }
};

TEST_F(SecureWalkTest, LdapsWithTheRightCaSucceedsAndWithAWrongCaFails) {
  StringList down;
  useCa(directory_->caFile());
  std::vector<Found> found =
      walk(userSearch("(&(uid=alice))"), directory_->ldapsUrlA(), "dc=test", down);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].address, directory_->ldapsUrlA());

  useCa(directory_->wrongCaFile());
  EXPECT_TRUE(walk(userSearch("(&(uid=alice))"), directory_->ldapsUrlA(), "dc=test", down).empty());
  // With the wrong CA the server's certificate cannot be verified, so the connection fails before
  // any search and the server counts as down.
  EXPECT_EQ(down, StringList{directory_->ldapsUrlA()});
}

// Referrals and references learned over ldaps lead only to ldaps servers:
// the search account's password never follows them in the clear.
TEST_F(SecureWalkTest, PlainReferralsFromAnLdapsServerAreNotFollowed) {
  StringList down;
  useCa(directory_->caFile());
  ServerWalk state;
  EXPECT_TRUE(
      walk(userSearch("(&(uid=bob))"), directory_->ldapsUrlA(), "dc=test", down, &state).empty());
  // Only the starting URL was searched: the reference to B is a plain ldap URL and never reached
  // the to-do list.
  EXPECT_EQ(state.searched, StringList{directory_->ldapsUrlA() + "/dc=test"});
  EXPECT_TRUE(
      walk(userSearch("(&(uid=bob))"), directory_->ldapsUrlA(), TestDirectory::kRemoteBase, down)
          .empty());
  EXPECT_NE(log().find("(not ldaps, not followed)"), std::string::npos);
  // Declining a referral is not a failure of the server it names, so nothing goes on the down
  // list.
  EXPECT_TRUE(down.empty());
}

}  // namespace
