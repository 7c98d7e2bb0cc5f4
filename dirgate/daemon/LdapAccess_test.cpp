/*
 * Checks the URL helpers of the LDAP layer on plain strings and the session count on a bind that
 * must fail. The URL tests need no server. The last test uses a local port that refuses
 * connections, and compares the count before and after to show that the session was closed.
 */
#include "dirgate/daemon/LdapAccess.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "dirgate/DirgateLog.h"
#include "dirgate/testsupport/SlapdServer.h"

namespace {

TEST(LdapAccess, ServerListJoinsEveryUriWithTheDn) {
  const StringList expected{"ldap://a:389/dc=x", "ldap://b:389/dc=x"};
  EXPECT_EQ(buildServerList("ldap://a:389, ldap://b:389", "dc=x"), expected);
  EXPECT_EQ(buildServerList("ldap://a:389,ldap://b:389", "dc=x"), expected);
  // Stray blanks and doubled commas must not produce empty servers, which would become "/dc=x" on
  // the list.
  EXPECT_EQ(buildServerList(" ldap://a:389 ,, ldap://b:389 ", "dc=x"), expected);
  EXPECT_EQ(buildServerList("", "dc=x"), StringList{});
}

// The two expectations are independent: a URL without a host has a base DN but no server, and a
// null field means that the function must return nothing.
struct UrlCase {
  const char* url;
  const char* server;  // nullptr: rejected
  const char* baseDn;
};

TEST(LdapAccess, ServerAddressAndBaseDnOfUrls) {
  const UrlCase cases[] = {
      {"ldap://dc1/dc=x", "ldap://dc1:389", "dc=x"},
      {"ldaps://dc1/dc=x", "ldaps://dc1:636", "dc=x"},
      {"ldap://dc1:3268", "ldap://dc1:3268", ""},
      {"ldap://127.0.0.1:1389/ou=remote,dc=test??sub", "ldap://127.0.0.1:1389",
       "ou=remote,dc=test"},
      {"ldap://[::1]:389/dc=x", "ldap://[::1]:389", "dc=x"},
      {"ldap:///dc=x", nullptr, "dc=x"},
      {"http://dc1/dc=x", nullptr, nullptr},
      {"not a url", nullptr, nullptr},
  };
  for (const UrlCase& c : cases) {
    std::optional<std::string> server = urlServer(c.url);
    std::optional<std::string> base = urlBaseDn(c.url);
    // Presence is compared first and the text only when both sides have one, so a mismatch is
    // reported without reading an empty optional or a null pointer.
    EXPECT_EQ(server.has_value(), c.server != nullptr) << c.url;
    if (server && c.server) {
      EXPECT_EQ(*server, c.server) << c.url;
    }
    EXPECT_EQ(base.has_value(), c.baseDn != nullptr) << c.url;
    if (base && c.baseDn) {
      EXPECT_EQ(*base, c.baseDn) << c.url;
    }
  }
  EXPECT_EQ(joinUrlBase("ldap://a:389", "dc=x"), "ldap://a:389/dc=x");
}

TEST(LdapAccess, PartitionReferencesAreRecognised) {
  EXPECT_TRUE(isPartitionReference("ldap://ForestDnsZones.corp.example/DC=ForestDnsZones,DC=corp"));
  EXPECT_TRUE(isPartitionReference("ldap://DomainDnsZones.corp.example/DC=DomainDnsZones,DC=corp"));
  EXPECT_TRUE(isPartitionReference("ldap://corp.example/CN=Configuration,DC=corp"));
  EXPECT_TRUE(isPartitionReference("ldap://corp.example/CN=Schema,CN=Configuration,DC=corp"));
  // The match depends on case, so the lower-case spelling is not taken for a partition.
  EXPECT_FALSE(isPartitionReference("ldap://corp.example/cn=configuration,DC=corp"));
  EXPECT_FALSE(isPartitionReference("ldaps://ForestDnsZones.corp.example/DC=x"));
  EXPECT_FALSE(isPartitionReference("ldap://b:389/ou=remote,dc=test"));
}

// The scheme alone decides: port 636 does not make an ldap URL secure, and "ldapi" differs from
// "ldaps" in its last letter.
TEST(LdapAccess, SecureSchemeIsLdaps) {
  EXPECT_TRUE(isSecureUrl("ldaps://a:636/dc=x"));
  EXPECT_TRUE(isSecureUrl("LDAPS://a"));
  EXPECT_FALSE(isSecureUrl("ldap://a:636"));
  EXPECT_FALSE(isSecureUrl("ldapi://%2Ftmp%2Fs"));
}

// A handle is made without contacting the server; a bind to a port where
// nothing listens fails and closes it again.
TEST(LdapAccess, BindFailureClosesTheSession) {
  int fd = -1;
  int port = bindRefusingPort(fd);
  ASSERT_GT(port, 0);
  // The count belongs to the whole process, so the test compares against its present value and
  // does not assume 0.
  int before = openConnectionCount();
  Session session = openSession("ldap://127.0.0.1:" + std::to_string(port));
  ASSERT_TRUE(session);
  EXPECT_EQ(openConnectionCount(), before + 1);
  // The session is moved in, so the failed bind has to close it. The count below proves that this
  // happened.
  EXPECT_FALSE(bindSession(std::move(session), "cn=x", "pw"));
  EXPECT_EQ(openConnectionCount(), before);
  // An unknown scheme is refused when the handle is made, before the count goes up.
  EXPECT_FALSE(openSession("nonsense://x"));
  EXPECT_EQ(openConnectionCount(), before);
  ::close(fd);
}

}  // namespace
