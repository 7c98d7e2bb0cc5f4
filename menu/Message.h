// A message the console menu sends to the main application: something
// with a command and a text form. An interface without state.
#pragma once

#include "lib/lang/String.h"

class Message {
 public:
  virtual ~Message() = default;
  virtual int getCommand() const = 0;
  virtual classlib::String toString() const = 0;
};
