#include "platform/StateFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "platform/NoCancel.h"

namespace platform {
namespace {

bool holds(const std::string& file, const std::string& text) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::string current(text.size() + 1, '\0');
  in.read(current.data(), static_cast<std::streamsize>(current.size()));
  return static_cast<size_t>(in.gcount()) == text.size() &&
         current.compare(0, text.size(), text) == 0;
}

// Puts `temp` in the place of `file`. Swapping the two and then removing the
// old text spares the data flush some file systems force on a rename over
// an existing file; where swapping is not to be had, a plain rename.
bool replace(const std::string& temp, const std::string& file) {
#ifdef RENAME_EXCHANGE
  if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, file.c_str(), RENAME_EXCHANGE) == 0) {
    std::remove(temp.c_str());
    return true;
  }
#endif
  return std::rename(temp.c_str(), file.c_str()) == 0;
}

}  // namespace

bool writeFileAtomically(const std::string& file, const std::string& text) {
  const NoCancel whole;
  if (holds(file, text)) return true;
  const std::string temp = file + ".new." + std::to_string(::getpid());
  {
    std::ofstream out(temp, std::ios::trunc);
    if (!out) return false;
    out << text;
    if (!out.flush()) {
      std::remove(temp.c_str());
      return false;
    }
  }
  if (replace(temp, file)) return true;
  std::remove(temp.c_str());
  return false;
}

}  // namespace platform
