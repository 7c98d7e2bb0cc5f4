/*
 * Turns a name and a value into one nvdata command line, runs it, and reports failure through an
 * IoException alone.
 */
#include "menu/network/ZorEnvironment.h"

#include <string>
#include <vector>

#include "lib/lang/Exception.h"
#include "menu/MenuSettings.h"
#include "menu/TextBytes.h"
#include "platform/Env.h"

using classlib::String;

void ZorEnvironment::put(const String& name, const String& value) {
  std::vector<std::string> argv = {MenuSettings().nvdataPath(), "setenv", textBytes(name)};
  if (!value.isEmpty()) argv.push_back(textBytes(value));
  // Nothing of our environment may change what nvdata does or stores.
  const int status = platform::env().runCommand(argv, kTimeLimitMs, nullptr,
                                                platform::Env::CommandEnvironment::kCleared);
  // A status of 1 or 126 returns quietly; 127 or a negative one throws.
  if (status < 0 || status == kCannotRun) throw new classlib::IoException("ZorEnvironment::put");
}
