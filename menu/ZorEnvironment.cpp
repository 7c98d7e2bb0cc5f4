/*
 * Runs an external command with "setenv", a name and a value, and throws when the command could
 * not be run.
 */
#include "menu/ZorEnvironment.h"

#include <string>
#include <vector>

#include "lib/Exception.h"
#include "menu/MenuSettings.h"
#include "menu/TextBytes.h"
#include "platform/Env.h"

using classlib::String;

void ZorEnvironment::put(const String& name, const String& value) {
  std::vector<std::string> argv = {MenuSettings().nvdataPath(), "setenv", textBytes(name)};
  // An empty value is left out altogether, so the command gets three arguments instead of four.
  if (!value.isEmpty()) argv.push_back(textBytes(value));
  const int status = platform::env().runCommand(argv, kTimeLimitMs);
  if (status < 0 || status == kCannotRun) throw new classlib::IoException("ZorEnvironment::put");
}
