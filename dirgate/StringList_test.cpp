/*
 * Pins the list helpers' edge cases: separator runs, pops down to an empty list, and the down
 * list's limit.
 */
#include "dirgate/StringList.h"

#include <gtest/gtest.h>

namespace {

TEST(StringList, SplitTreatsRunsAsOneAndDropsEmptyParts) {
  EXPECT_EQ(splitTokens("ldap://a:389, ldap://b:389", ", "),
            (StringList{"ldap://a:389", "ldap://b:389"}));
  // Separators at the start, in the middle and at the end leave no empty entry.
  EXPECT_EQ(splitTokens(",,a,,b ,", ", "), (StringList{"a", "b"}));
  EXPECT_EQ(splitTokens("", ", "), StringList{});
  EXPECT_EQ(splitTokens("###", "#"), StringList{});
  // The third part is dropped, not joined to the second.
  EXPECT_EQ(splitTokens("a#b#c", "#", 2), (StringList{"a", "b"}));
}

TEST(StringList, PopsFromEitherEnd) {
  StringList list{"1", "2", "3"};
  EXPECT_EQ(*listPopLast(list), "3");
  EXPECT_EQ(*listPopFirst(list), "1");
  EXPECT_EQ(listCount(list), 1u);
  EXPECT_TRUE(listContains(list, "2"));
  // A trailing space makes a different entry.
  EXPECT_FALSE(listContains(list, "2 "));
  listPopFirst(list);
  EXPECT_FALSE(listPopFirst(list));
  EXPECT_FALSE(listPopLast(list));
}

TEST(StringList, DownListHoldsAtMostThirtyServers) {
  StringList down;
  for (int i = 0; i < 30; ++i)
    EXPECT_TRUE(downListAdd(down, "ldap://s" + std::to_string(i) + ":389"));
  // With 30 entries held, the thirty-first is refused and the list stays unchanged.
  EXPECT_FALSE(downListAdd(down, "ldap://s30:389"));
  EXPECT_EQ(listCount(down), 30u);
  EXPECT_FALSE(listContains(down, "ldap://s30:389"));
}

}  // namespace
