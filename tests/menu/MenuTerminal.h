// End-to-end fixture: the real `menu` program on a pseudo-terminal, as an
// administrator meets it on the console. The program is the session leader
// with the terminal as its controlling terminal (so Ctrl-C and Ctrl-\ reach
// it as signals) and its standard input, output and error; the fixture
// keeps both ends of the terminal open, so its settings can be read at any
// time, also after the program has ended.
//
//   MenuUnit unit;                                 // MATRIX_ROOT
//   MenuTerminal menu(unit.folder());
//   ASSERT_TRUE(menu.start());
//   EXPECT_EQ(menu.readThrough(kPrompt), kMainScreen);
//   menu.type("0\n");
//   EXPECT_EQ(menu.waitForExit(), 0);              // exited with status 0
//   EXPECT_TRUE(MenuTerminal::sameSettings(menu.settings(), menu.initialSettings()));
//
// Output is kept as the program wrote it, with the terminal's "\r\n" line
// ends read as "\n"; what the terminal echoes of typed keys is part of it.
// Every wait is bounded in real time. A program still running at the end
// is killed.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace menu_e2e {

class MenuTerminal {
 public:
  static constexpr int kWaitMs = 10000;

  struct Options {
    std::vector<std::string> arguments;
    // False: standard input is /dev/null (output still goes to the
    // terminal).
    bool terminalInput = true;
    // Runs the program as this user and group, privileges dropped before
    // it starts.
    std::optional<uid_t> user;
    // The program file; the built menu by default.
    std::string program;
  };

  // `unitFolder` becomes the program's MATRIX_ROOT.
  explicit MenuTerminal(std::string unitFolder) : MenuTerminal(std::move(unitFolder), Options()) {}
  MenuTerminal(std::string unitFolder, Options options);
  ~MenuTerminal();
  MenuTerminal(const MenuTerminal&) = delete;
  MenuTerminal& operator=(const MenuTerminal&) = delete;

  // Opens the terminal and starts the program; false when either fails.
  bool start();
  pid_t pid() const { return pid_; }

  // Sends keys as typed on the terminal.
  void type(const std::string& keys);
  // Waits until the output not read yet holds `text`.
  bool waitFor(const std::string& text, int timeoutMs = kWaitMs);
  // The output not read yet up to and including `text`, then marked read;
  // on time-out all of it (so a comparison shows what came instead).
  std::string readThrough(const std::string& text, int timeoutMs = kWaitMs);
  // All output not read yet, then marked read.
  std::string readRest();
  // Everything the program wrote so far.
  std::string transcript();

  bool signal(int signalNumber) const;
  // The wait status once the program has ended, its last output read;
  // nothing after timeoutMs.
  std::optional<int> waitForExit(int timeoutMs = kWaitMs);

  // The terminal's settings now, and as they were before the program
  // started.
  termios settings() const;
  const termios& initialSettings() const { return initial_; }
  // Waits until the settings satisfy `condition`.
  bool waitForSettings(const std::function<bool(const termios&)>& condition,
                       int timeoutMs = kWaitMs) const;
  // Modes and control characters equal.
  static bool sameSettings(const termios& a, const termios& b);

 private:
  // Reads what the program wrote, waiting at most timeoutMs for the first
  // bytes.
  void collect(int timeoutMs);
  std::string normalized() const;
  [[noreturn]] void runChild(char* const* argv, char* const* environment);

  std::string unit_;
  Options options_;
  int master_ = -1;
  int terminal_ = -1;
  pid_t pid_ = -1;
  bool ended_ = false;
  termios initial_{};
  std::string raw_;
  size_t read_ = 0;  // in normalized() bytes
};

}  // namespace menu_e2e
