/*
 * Checks reading and writing of the 83-byte stream form, the 80-byte limit on names, and the
 * defaults, setters and assignment. Port and method are placed by hand at offsets 80 to 82, so a
 * changed layout shows up even when reader and writer still agree with each other. streamOf()
 * supplies the written form for comparison.
 */
#include "matrixapp/db/LdapServer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<uint8_t> streamOf(const LdapServer& server) {
  // Prefilled with 0xEE so that a byte toStream() leaves unwritten differs from the expected zero
  // padding.
  std::vector<uint8_t> out(LdapServer::kStreamSize, 0xEE);
  server.toStream(out.data());
  return out;
}

}  // namespace

TEST(LdapServer, ReadsStreamFormNameUpToFirstZero) {
  std::vector<uint8_t> stream(83, 0);
  const std::string name = "ldap.example";  // 12 characters
  std::copy(name.begin(), name.end(), stream.begin());
  stream[80] = 0x01;
  stream[81] = 0x85;
  stream[82] = 0x02;
  LdapServer server(stream.data(), 80);
  EXPECT_EQ(server.getDomainName(), name);
  EXPECT_EQ(server.getPortNumberValue(), 389);
  EXPECT_EQ(server.getMethod(), 2);
  // The round trip is exact because the unused name bytes were zero in the input too.
  EXPECT_EQ(streamOf(server), stream);
}

TEST(LdapServer, FullWidthNameHasNoTerminatorAndIsNeverReadPast) {
  std::vector<uint8_t> stream(83, 'x');
  stream[80] = 0x00;
  stream[81] = 0x50;
  stream[82] = 0x01;
  LdapServer server(stream.data(), 80);
  EXPECT_EQ(server.getDomainName(), std::string(80, 'x'));
  EXPECT_EQ(server.getPortNumberValue(), 80);
  // A wider field is cut to 80: the port follows the 80th byte.
  LdapServer cut(stream.data(), 200);
  EXPECT_EQ(cut.getDomainName(), std::string(80, 'x'));
  EXPECT_EQ(cut.getPortNumberValue(), 80);
}

TEST(LdapServer, StreamFormIsBigEndianPortAndLowMethodByteZeroPadded) {
  // 636 is 0x027C, so the port bytes are 02 and 7C; of method 0x102 only the low byte 02 remains.
  LdapServer server("dc1", 636, 0x102);
  const std::vector<uint8_t> s = streamOf(server);
  ASSERT_EQ(s.size(), 83u);
  EXPECT_EQ(std::string(s.begin(), s.begin() + 3), "dc1");
  EXPECT_TRUE(std::all_of(s.begin() + 3, s.begin() + 80, [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(s[80], 0x02);
  EXPECT_EQ(s[81], 0x7C);
  EXPECT_EQ(s[82], 0x02);
}

TEST(LdapServer, DefaultsClearAndCuts) {
  LdapServer server;
  EXPECT_EQ(server.getDomainName(), "");
  EXPECT_EQ(server.getPortNumberValue(), 389);
  EXPECT_EQ(server.getMethod(), 1);
  EXPECT_EQ(server.getSize(), 80u);

  server.setDomainName(std::string(100, 'n'));
  EXPECT_EQ(server.getDomainName().size(), 80u);
  server.setPortNumber(1389);
  server.setMethod(2);
  std::string port;
  server.getPortNumber(port);
  EXPECT_EQ(port, "1389");

  LdapServer copy;
  copy = server;
  EXPECT_EQ(copy.getDomainName(), server.getDomainName());
  EXPECT_EQ(copy.getPortNumberValue(), 1389);
  EXPECT_EQ(copy.getMethod(), 2);

  server.clear();
  EXPECT_EQ(server.getDomainName(), "");
  EXPECT_EQ(server.getPortNumberValue(), 389);
  EXPECT_EQ(server.getMethod(), 1);
  // Size 4 is below the 80-byte limit and so decides the cut.
  EXPECT_EQ(LdapServer("abcdef", 1, 1, 4).getDomainName(), "abcd");
}
