#include "platform/StateFile.h"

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
  if (std::rename(temp.c_str(), file.c_str()) == 0) return true;
  std::remove(temp.c_str());
  return false;
}

}  // namespace platform
