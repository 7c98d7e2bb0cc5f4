/*
 * Compares complete filter strings for the user, id and plain builders, then checks the limits,
 * the escaping and parallel use. Most tests are tables of mask, value and expected filter, so a
 * new case is usually one more row. The user-name cases depend on splitting and escaping together:
 * separators vanish before escaping, and what remains special is escaped.
 */
#include "dirgate/LdapFilter.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

struct FilterCase {
  const char* mask;
  const char* value;
  const char* expected;
};

TEST(LdapFilter, UserFilterExamples) {
  // Empty parts are skipped in names and masks alike: "@@first@@second@@" has "first" as part 1,
  // and "##" adds no empty term. A place-holder without a matching part leaves its term in place
  // with an empty value, as in (o=).
  const FilterCase cases[] = {
      {"sAMAccountName=%1", "jdoe&sales", "(&(sAMAccountName=jdoe))"},
      {"uid=%1#o=%2", "jdoe&sales", "(&(uid=jdoe)(o=sales))"},
      {"uid=%1#o=%2", "jdoe", "(&(uid=jdoe)(o=))"},
      {"uid=%0", "jdoe", "(&(uid=))"},
      {"uid=%1", "jdoe@corp!x%y&z", "(&(uid=jdoe))"},
      {"uid=%1#o=%5", "a@b!c%d&e", "(&(uid=a)(o=e))"},
      {"uid=%2#cn=%1", "@@first@@second@@", "(&(uid=second)(cn=first))"},
      {"uid=%x", "jdoe", "(&(uid=))"},     // %x is a place-holder numbered 0
      {"uid=%", "jdoe", "(&(uid=))"},      // a lone % at the end
      {"uid=%12", "jdoe", "(&(uid=))"},    // no twelfth part: nothing
      {"uid=%-1x", "jdoe", "(&(uid=x))"},  // "%-1" replaced as a whole
      {"##uid=%1###cn=x##", "jdoe", "(&(uid=jdoe)(cn=x))"},
      {"", "jdoe", "(&)"},
  };
  for (const FilterCase& c : cases)
    EXPECT_EQ(buildUserFilter(c.mask, c.value), c.expected) << c.mask << " " << c.value;
}

TEST(LdapFilter, AtMostFifteenPatternsAndEighteenNameParts) {
  std::string mask;
  // Sixteen patterns go one past the limit, so a15 must appear and a16 must not.
  for (int i = 1; i <= 16; ++i) mask += "a" + std::to_string(i) + "=%1#";
  std::string filter = buildUserFilter(mask, "u");
  EXPECT_NE(filter.find("(a15=u)"), std::string::npos);
  EXPECT_EQ(filter.find("(a16=u)"), std::string::npos);

  std::string name;
  for (int i = 1; i <= 19; ++i) name += "p" + std::to_string(i) + "@";
  // The name has 19 parts, but only 18 are kept, so %18 finds p18 and %19 inserts nothing.
  EXPECT_EQ(buildUserFilter("x=%18#y=%19", name), "(&(x=p18)(y=))");
}

TEST(LdapFilter, IdFilterInsertsTheWholeIdForEveryPlaceHolder) {
  // The "@" does not split an id, and the number after "%" makes no difference: %3 and %0 both
  // insert "a@b".
  const FilterCase cases[] = {
      {"objectClass=computer#cn=%1", "SW7", "(&(objectClass=computer)(cn=SW7))"},
      {"cn=%3#sn=%0", "a@b", "(&(cn=a@b)(sn=a@b))"},
      {"cn=%1", "", "(&(cn=))"},
  };
  for (const FilterCase& c : cases) EXPECT_EQ(buildIdFilter(c.mask, c.value), c.expected) << c.mask;
}

TEST(LdapFilter, PlainFilterKeepsPatternsAsTheyAre) {
  EXPECT_EQ(buildPlainFilter(""), "(&)");
  // Both the "*" and the "%1" come through, since this builder neither escapes nor substitutes.
  EXPECT_EQ(buildPlainFilter("kvmRole=*#cn=%1"), "(&(kvmRole=*)(cn=%1))");
}

// A user name cannot add a wildcard, a term or an escape of its own: the
// characters that would widen a filter are separators or come out escaped.
TEST(LdapFilter, OutsideValuesCannotWidenAFilter) {
  // "x)(uid=*" splits into "x" and "uid=", so no bracket or star reaches the filter, whichever
  // part is chosen. A backslash is not a separator and therefore comes out as \5c.
  const FilterCase userCases[] = {
      {"uid=%1", "*", "(&(uid=))"},
      {"uid=%1", "al*", "(&(uid=al))"},
      {"uid=%1", "x)(uid=*", "(&(uid=x))"},
      {"uid=%2", "x)(uid=*", "(&(uid=uid=))"},
      {"uid=%1", "alic\\65", "(&(uid=alic\\5c65))"},
      {"uid=%1", "\\2a", "(&(uid=\\5c2a))"},
  };
  for (const FilterCase& c : userCases)
    EXPECT_EQ(buildUserFilter(c.mask, c.value), c.expected) << c.value;
  // Ids and DNs are not split, so here escaping alone has to deal with stars, brackets and
  // backslashes.
  EXPECT_EQ(buildIdFilter("cn=%1", "*)(cn=*\\"), "(&(cn=\\2a\\29\\28cn=\\2a\\5c))");
  EXPECT_EQ(memberFilter("cn=Smith (IT)*,dc=x"), "member=cn=Smith \\28IT\\29\\2a,dc=x");
  EXPECT_EQ(escapeFilterValue(std::string("a\0b", 3)), "a\\00b");
}

TEST(LdapFilter, ConcurrentBuildersDoNotMix) {
  std::vector<std::thread> threads;
  // Each thread counts in its own element, so no lock is needed, and the totals are read only
  // after the joins.
  std::vector<int> wrong(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &wrong] {
      // User and expected filter differ by thread, so text leaking from one builder into another
      // would show up as a mismatch.
      const std::string user = "user" + std::to_string(t) + "&org" + std::to_string(t);
      const std::string expected =
          "(&(uid=user" + std::to_string(t) + ")(o=org" + std::to_string(t) + "))";
      for (int i = 0; i < 2000; ++i)
        if (buildUserFilter("uid=%1#o=%2", user) != expected) ++wrong[static_cast<size_t>(t)];
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

}  // namespace
