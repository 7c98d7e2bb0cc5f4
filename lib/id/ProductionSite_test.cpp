// The production-site table: its rows found by code, others refused.
#include "lib/id/ProductionSite.h"

#include <gtest/gtest.h>

#include "lib/testsupport/ThrowsExactly.h"

namespace classlib {
namespace production_site_test {
namespace {

using testsupport::bytesOf;
using testsupport::throwsExactly;

// Each row is looked up through a different function, getSite() for 0x01 and nameOf() for 0x02.
TEST(ProductionSite, TableRowsAreFoundAndOthersRefused) {
  EXPECT_EQ(bytesOf(ProductionSite::getSite(0x01).toString()), "ProductionSite [Own factory]");
  EXPECT_EQ(bytesOf(ProductionSite::nameOf(0x02)), "Contract manufacturer");
  // Repeated lookups return the same table element, not copies.
  EXPECT_EQ(&ProductionSite::getSite(0x02), &ProductionSite::getSite(0x02));
  // 0 and 0x03 are the neighbours of the two rows; 0xFF is the top of the one-byte range.
  for (const int code : {0, 0x03, 0xFF}) {
    EXPECT_FALSE(ProductionSite::isValid(code));
    EXPECT_EQ(bytesOf(ProductionSite::nameOf(code)), "invalid");
    EXPECT_TRUE(throwsExactly<IoException>([&] { ProductionSite::getSite(code); },
                                           "ProductionSite::getSite"));
  }
}

}  // namespace
}  // namespace production_site_test
}  // namespace classlib
