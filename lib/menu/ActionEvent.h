// The event a chosen menu item receives: the command text the user typed.
// The event owns its copy of the text.
#pragma once

#include "lib/util/Event.h"

namespace classlib {

class ActionEvent : public Event {
 public:
  // An event without source, holding a copy of `actionCommand`.
  explicit ActionEvent(const String& actionCommand) : actionCommand_(actionCommand) {}
  ~ActionEvent() override;

  String getActionCommand() const { return actionCommand_; }
  // The command.
  String toString() const override { return actionCommand_; }

 private:
  String actionCommand_;
};

}  // namespace classlib
