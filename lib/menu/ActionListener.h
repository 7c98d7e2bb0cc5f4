// Receives the events of chosen actions.
#pragma once

#include "lib/menu/EventListener.h"

namespace classlib {

class ActionEvent;

class ActionListener : public EventListener {
 public:
  virtual ~ActionListener() = default;

  // Carries out the action the user chose; `event` holds the text typed.
  // The event stays the caller's.
  virtual void actionPerformed(ActionEvent* event) = 0;
};

}  // namespace classlib
