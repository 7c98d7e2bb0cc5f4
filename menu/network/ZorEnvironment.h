// Zor in the name: the matrix switch, this unit.
// The unit's boot environment: named text values in force from the next
// start, stored by the platform's `nvdata` program ("nvdata setenv NAME
// [VALUE]"). The program is run by its absolute path (the "nvdata_path"
// setting of MenuSettings) with an argument vector, never a shell, so a
// value with blanks or shell characters arrives as one argument; an empty
// value gives no value argument (which clears the name). The run is
// bounded by kTimeLimitMs (unit time) and gets a cleared environment.
//
// put() throws IoException "ZorEnvironment::put" when the program cannot
// be run, exits with 127, is killed or outlasts its limit; every other exit
// status counts as done. Runs on the caller's thread.
#pragma once

#include "lib/lang/String.h"

class ZorEnvironment {
 public:
  static constexpr int kTimeLimitMs = 10000;
  static constexpr int kCannotRun = 127;

  ZorEnvironment() = delete;

  static void put(const classlib::String& name, const classlib::String& value);
};
