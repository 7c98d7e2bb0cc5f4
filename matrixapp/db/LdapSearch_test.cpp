/*
 * Checks how search records store, cut, fill and serialise their texts, and that the password
 * stays out of the trace output. Small helpers turn a record into its stream bytes, cut a field
 * out of them and build the zero-filled text to compare with. Several tests compare full strings,
 * fill included, because two records can have equal streams and still hold texts of different
 * lengths.
 */
#include "matrixapp/db/LdapSearch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "matrixapp/base/Debug.h"

namespace {

std::vector<uint8_t> streamOf(const LdapSearch& search) {
  // The buffer starts as 0xEE, so a byte that toStream failed to write would show up in a
  // comparison.
  std::vector<uint8_t> out(LdapSearch::kStreamSize, 0xEE);
  search.toStream(out.data());
  return out;
}

std::string field(const std::vector<uint8_t>& s, size_t at, size_t width) {
  // Built from iterators, the string keeps the zero bytes of the field instead of ending at the
  // first one.
  return std::string(s.begin() + at, s.begin() + at + width);
}

std::string padded(const std::string& text, size_t width) {
  std::string out = text;
  out.resize(width, '\0');
  return out;
}

}  // namespace

TEST(LdapSearch, StreamFormOrderIsNamePasswordBaseUidThenMode) {
  // The mode is wider than a byte on purpose: only its low 8 bits, 0x02, reach the stream.
  LdapSearch search("cn=reader,dc=x", "dc=x", "s3cret", "sAMAccountName", 0x102);
  const std::vector<uint8_t> s = streamOf(search);
  ASSERT_EQ(s.size(), 291u);
  EXPECT_EQ(field(s, 0, 120), padded("cn=reader,dc=x", 120));
  EXPECT_EQ(field(s, 120, 30), padded("s3cret", 30));
  EXPECT_EQ(field(s, 150, 80), padded("dc=x", 80));
  EXPECT_EQ(field(s, 230, 60), padded("sAMAccountName", 60));
  EXPECT_EQ(s[290], 0x02);

  // The widths go in as name, base, uid, password, unlike the order of the stream.
  LdapSearch back(s.data(), 120, 80, 60, 30);
  EXPECT_EQ(back.getDistinguishedName(), padded("cn=reader,dc=x", 120));
  EXPECT_EQ(back.getSearchPassword(), padded("s3cret", 30));
  EXPECT_EQ(back.getSearchBase(), padded("dc=x", 80));
  EXPECT_EQ(back.getSearchUid(), padded("sAMAccountName", 60));
  EXPECT_EQ(back.getQueryMode(), 2);
  EXPECT_EQ(streamOf(back), s);
}

TEST(LdapSearch, DefaultIsZeroFilledAndClearIsEmptyWithSameStream) {
  LdapSearch fresh;
  EXPECT_EQ(fresh.getDistinguishedName(), std::string(120, '\0'));
  EXPECT_EQ(fresh.getSearchPassword(), std::string(30, '\0'));
  EXPECT_EQ(fresh.getSearchBase(), std::string(80, '\0'));
  EXPECT_EQ(fresh.getSearchUid(), std::string(60, '\0'));
  EXPECT_EQ(fresh.getQueryMode(), 1);

  // The mode 7 and the non-empty texts make sure that clear really resets something.
  LdapSearch cleared("a", "b", "c", "d", 7);
  cleared.clear();
  EXPECT_EQ(cleared.getDistinguishedName(), "");
  EXPECT_EQ(cleared.getSearchUid(), "");
  EXPECT_EQ(cleared.getQueryMode(), 1);

  std::vector<uint8_t> expected(291, 0);
  // Apart from the query mode at the end, both records write nothing but zeros.
  expected[290] = 1;
  EXPECT_EQ(streamOf(fresh), expected);
  EXPECT_EQ(streamOf(cleared), expected);
}

TEST(LdapSearch, FixedWidthSettersFillOrCutAndNeverReadPastWidth) {
  LdapSearch search;
  search.setDistinguishedName2("abcd", 120);
  EXPECT_EQ(search.getDistinguishedName(), padded("abcd", 120));
  search.setDistinguishedName2("abcd", 500);  // cut to the field
  EXPECT_EQ(search.getDistinguishedName().size(), 120u);

  // An EEPROM field as long as its text has no terminating zero.
  const char full[30] = {'p', 'p', 'p', 'p', 'p', 'p', 'p', 'p', 'p', 'p', 'p', 'p', 'p', 'p', 'p',
                         'p', 'p', 'p', 'p', 'p', 'p', 'p', 'p', 'p', 'p', 'p', 'p', 'p', 'p', 'p'};
  // With no terminating zero in the array, the width alone ends the read.
  search.setSearchPassword2(full, 30);
  EXPECT_EQ(search.getSearchPassword(), std::string(30, 'p'));
  // The width may also be smaller than the field; the result is then 4 bytes long and not filled
  // to 80.
  search.setSearchBase2("dc=example,dc=com", 4);
  EXPECT_EQ(search.getSearchBase(), "dc=e");
  // 70 characters are cut to the 60 that the field holds.
  search.setSearchUid(std::string(70, 'u'));
  EXPECT_EQ(search.getSearchUid().size(), 60u);
}

TEST(LdapSearch, AssignmentCopiesEveryField) {
  LdapSearch from("dn", "base", "pw", "uid", 3);
  LdapSearch to;
  to = from;
  EXPECT_EQ(to.getDistinguishedName(), "dn");
  EXPECT_EQ(to.getSearchBase(), "base");
  EXPECT_EQ(to.getSearchPassword(), "pw");
  EXPECT_EQ(to.getSearchUid(), "uid");
  EXPECT_EQ(to.getQueryMode(), 3);
}

TEST(LdapSearch, TracesNeverShowThePassword) {
  // The switches are global to the process, so the test starts from none set and clears them again
  // at the end.
  Debug::instance().clearSwitches();
  Debug::instance().addSwitch(LDAP);
  testing::internal::CaptureStdout();
  {
    // The block runs the constructors, the assignment, both password setters, the stream writer
    // and print, all with the same password.
    LdapSearch search("cn=reader", "dc=x", "Hunter2pw", "uid", 1);
    LdapSearch copy(search);
    copy = search;
    copy.setSearchPassword("Hunter2pw");
    copy.setSearchPassword2("Hunter2pw", 30);
    std::vector<uint8_t> s(291);
    copy.toStream(s.data());
    LdapSearch parsed(s.data(), 120, 80, 60, 30);
    parsed.print();
  }
  const std::string out = testing::internal::GetCapturedStdout();
  Debug::instance().clearSwitches();
  EXPECT_EQ(out.find("Hunter2pw"), std::string::npos) << out;
  // This shows that tracing was really on; without it, the missing password would prove nothing.
  // The newline right after the name shows that no zero fill was printed.
  EXPECT_NE(out.find("dn: cn=reader\n"), std::string::npos) << out;
  EXPECT_NE(out.find("LdapSearch::setSearchPassword - ****"), std::string::npos) << out;
}
