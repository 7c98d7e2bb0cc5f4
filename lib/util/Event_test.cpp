// Event: the text form with and without a source in the menu build, and
// the bare object of the application build.
#include "lib/util/Event.h"

#include <gtest/gtest.h>

#include "lib/testsupport/ThrowsExactly.h"

namespace classlib {
namespace {

using testsupport::bytesOf;

#if CLASSLIB_MENU
// Events of the menu classes name their source.
class SourcedEvent : public Event {
 public:
  explicit SourcedEvent(Object* source) { source_ = source; }
};

TEST(Event, TextIsTheSourcesOrNull) {
  const Event plain;
  EXPECT_EQ(plain.getSource(), nullptr);
  EXPECT_EQ(bytesOf(plain.toString()), "null");
  String source("menu item");
  const SourcedEvent sourced(&source);
  EXPECT_EQ(sourced.getSource(), &source);
  EXPECT_EQ(bytesOf(sourced.toString()), "menu item");
}
#else
TEST(Event, IsABareObject) {
  const Event event;
  EXPECT_EQ(bytesOf(event.getClassName()), "Event");
  EXPECT_EQ(bytesOf(event.toString()), bytesOf(event.getClassName() + '@' + &event));
}
#endif

}  // namespace
}  // namespace classlib
