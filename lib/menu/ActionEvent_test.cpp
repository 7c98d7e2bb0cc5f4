// ActionEvent and the listener interfaces: the command's copies, and an
// item that is an Action and a Component receiving the event through them.
#include "lib/menu/ActionEvent.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "lib/menu/Action.h"
#include "lib/menu/Container.h"
#include "lib/testsupport/ThrowsExactly.h"

namespace classlib {
namespace {

using testsupport::bytesOf;

TEST(ActionEvent, CommandCopiesOutliveTheEvent) {
  auto event = std::make_unique<ActionEvent>("3");
  const String command = event->getActionCommand();
  const String text = event->toString();
  EXPECT_EQ(event->getSource(), nullptr);
  // Destroys the event before the comparisons, so both strings must keep the text alive without
  // it.
  event.reset();
  EXPECT_EQ(bytesOf(command), "3");
  EXPECT_EQ(bytesOf(text), "3");
}

TEST(ActionEvent, KeepsItsOwnCopyOfTheCommand) {
  String typed("quit");
  const ActionEvent event(typed);
  // Turns the local string into "xuit"; an event sharing that storage would no longer return
  // "quit".
  typed.setCharAt(0, 'x');
  EXPECT_EQ(bytesOf(event.getActionCommand()), "quit");
}

// A menu item as the menu program builds one.
class ActionEventTestItem : public Action, public Component {
 public:
  // Stores the text rather than the pointer, since the event belongs to the caller and may be gone
  // afterwards.
  void actionPerformed(ActionEvent* event) override { received = bytesOf(event->toString()); }
  void setEnabled(bool enabled) override { enabled_ = enabled; }
  bool isEnabled() const override { return enabled_; }
  String getActionCommand() const override { return "1"; }
  void validate() override { valid_ = true; }
  void invalidate() override { valid_ = false; }
  bool isValid() const override { return valid_; }

  std::string received;

 private:
  bool enabled_ = true;
  // Starts false, so a true isValid() later shows that validate() reached this object.
  bool valid_ = false;
};

TEST(ActionEvent, ReachesAnItemThroughItsListenerInterface) {
  std::unique_ptr<ActionListener> listener = std::make_unique<ActionEventTestItem>();
  // Non-owning view of the same object, valid while listener lives; the downcast is unchecked and
  // relies on the type created just above.
  auto* item = static_cast<ActionEventTestItem*>(listener.get());
  ActionEvent event("1");
  listener->actionPerformed(&event);
  EXPECT_EQ(item->received, "1");
  // Component is a separate base from the listener side, yet both references act on one item.
  Component& component = *item;
  component.validate();
  EXPECT_TRUE(component.isValid());
}

}  // namespace
}  // namespace classlib
