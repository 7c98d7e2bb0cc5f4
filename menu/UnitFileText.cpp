/*
 * Copies a file's whole contents into the caller's string through the platform layer, replacing
 * what the string held, and reports success only when the last read returned 0.
 */
#include "menu/UnitFileText.h"

#include <fcntl.h>

#include "platform/Env.h"

bool readUnitFileText(const std::string& unitPath, std::string& text) {
  platform::Env& env = platform::env();
  const int fd = env.open(unitPath, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  text.clear();
  char chunk[256];
  ssize_t count;
  while ((count = env.read(fd, chunk, sizeof chunk)) > 0)
    text.append(chunk, static_cast<size_t>(count));
  // Closing comes before the result, so a failed read releases the descriptor too.
  env.close(fd);
  return count == 0;
}
