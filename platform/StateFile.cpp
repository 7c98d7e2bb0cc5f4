#include "platform/StateFile.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "platform/NoCancel.h"

namespace platform {

bool writeFileAtomically(const std::string& file, const std::string& text) {
  const NoCancel whole;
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
