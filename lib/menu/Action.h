// An action the user can choose by its command text (a menu item).
#pragma once

#include "lib/lang/String.h"
#include "lib/menu/ActionListener.h"

namespace classlib {

class Action : public ActionListener {
 public:
  ~Action() override = default;

  // Whether the action may be chosen.
  virtual void setEnabled(bool enabled) = 0;
  virtual bool isEnabled() const = 0;
  // The command text the action is registered under.
  virtual String getActionCommand() const = 0;
};

}  // namespace classlib
