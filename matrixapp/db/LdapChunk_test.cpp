/*
 * Pins the byte layout of the settings block by filling it through the setters and looking at raw
 * positions, then reads the parts back from a copy made from those bytes. A second test covers
 * what a default search record leaves in the block.
 */
#include "matrixapp/db/LdapChunk.h"

#include <gtest/gtest.h>

TEST(LdapChunk, PartsSitAtTheirBlockOffsets) {
  LdapChunk chunk;
  chunk.setLoginMode(3);
  chunk.setServer(LdapChunk::PRIMARY, LdapServer("primary", 389, 1));
  chunk.setServer(LdapChunk::SECONDARY, LdapServer("second", 636, 2));
  chunk.setDnsServer(0, {10, 0, 0, 1});
  chunk.setDnsServer(2, {192, 168, 1, 254});
  chunk.setSearch(LdapSearch("cn=r", "dc=x", "pw", "uid", 2));

  const uint8_t* b = chunk.data();
  EXPECT_EQ(b[0], 3);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + 1)), "primary");
  // The port is stored high byte first: 389 is 0x0185, and 636 below is 0x027C.
  EXPECT_EQ(b[81], 0x01);
  EXPECT_EQ(b[82], 0x85);
  EXPECT_EQ(b[83], 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + 84)), "second");
  EXPECT_EQ(b[164], 0x02);
  EXPECT_EQ(b[165], 0x7C);
  EXPECT_EQ(b[166], 2);
  EXPECT_EQ(b[167], 10);
  EXPECT_EQ(b[170], 1);
  // The third DNS address starts at 167 + 2 * 4 = 175.
  EXPECT_EQ(b[175], 192);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + 179)), "cn=r");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + 299)), "pw");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + 329)), "dc=x");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + 409)), "uid");
  EXPECT_EQ(b[469], 2);

  LdapChunk copy(chunk.data());
  EXPECT_EQ(copy, chunk);
  EXPECT_EQ(copy.server(LdapChunk::SECONDARY).getDomainName(), "second");
  EXPECT_EQ(copy.server(LdapChunk::SECONDARY).getPortNumberValue(), 636);
  EXPECT_EQ(copy.dnsServer(2), (LdapChunk::Address{192, 168, 1, 254}));
  EXPECT_EQ(copy.search().getQueryMode(), 2);
  EXPECT_EQ(copy.search().getSearchUid().c_str(), std::string("uid"));
}

TEST(LdapChunk, DefaultSearchGivesZeroTextsAndBasicQueryMode) {
  LdapChunk chunk;
  chunk.setSearch(LdapSearch());
  // These are the 290 text bytes; the query mode follows at 469 and is 1, not zero.
  for (size_t i = 179; i < 469; ++i) ASSERT_EQ(chunk.data()[i], 0) << i;
  EXPECT_EQ(chunk.data()[469], 1);
}
