// Checks the searches of a list whose elements are a, null, b, a, null (a
// and b distinct): `equalToA` (an object equal to a, not a itself) is
// found first at 0 and last at 3, nullptr at 1 and 4, b is contained, and
// `absent` is found nowhere.
#pragma once

#include <gtest/gtest.h>

#include "lib/util/List.h"

namespace classlib::testsupport {

inline void expectSearchesFromEitherEnd(const List& list, const Object& equalToA, const Object& b,
                                        const Object& absent) {
  EXPECT_EQ(list.indexOf(&equalToA), 0);
  EXPECT_EQ(list.lastIndexOf(&equalToA), 3);
  EXPECT_EQ(list.indexOf(nullptr), 1);
  EXPECT_EQ(list.lastIndexOf(nullptr), 4);
  EXPECT_EQ(list.indexOf(&absent), -1);
  EXPECT_EQ(list.lastIndexOf(&absent), -1);
  EXPECT_TRUE(list.contains(&b));
  EXPECT_FALSE(list.contains(&absent));
}

}  // namespace classlib::testsupport
