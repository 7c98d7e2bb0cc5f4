// Test helper: a pseudo-terminal as the process's standard input for as
// long as the object lives, so that menus can be built (they save the
// console's terminal settings) and their echo switches can be seen. The
// previous descriptor 0 comes back on destruction.
//
//   ConsoleOnPty console;
//   TextMenu menu(nullptr, "Title", "Subtitle");
//   EXPECT_TRUE(console.settings().c_lflag & ECHO);
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <stdexcept>

namespace menu_testsupport {

class ConsoleOnPty {
 public:
  ConsoleOnPty() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
      throw std::runtime_error("ConsoleOnPty: no pseudo-terminal");
    const char* name = ::ptsname(master_);
    terminal_ = name ? ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
    savedInput_ = ::dup(0);
    if (terminal_ < 0 || savedInput_ < 0 || ::dup2(terminal_, 0) < 0)
      throw std::runtime_error("ConsoleOnPty: cannot make it standard input");
  }
  ~ConsoleOnPty() {
    ::dup2(savedInput_, 0);
    ::close(savedInput_);
    ::close(terminal_);
    ::close(master_);
  }
  ConsoleOnPty(const ConsoleOnPty&) = delete;
  ConsoleOnPty& operator=(const ConsoleOnPty&) = delete;

  // The terminal's settings now.
  termios settings() const {
    termios now{};
    ::tcgetattr(terminal_, &now);
    return now;
  }

 private:
  int master_ = -1;
  int terminal_ = -1;
  int savedInput_ = -1;
};

}  // namespace menu_testsupport
