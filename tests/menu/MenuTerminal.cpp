/*
 * Runs a program on a pseudo-terminal so that a test can type keys, wait for output and read the
 * terminal settings. start() opens both ends, records the settings and forks, and runChild() turns
 * the child into the program. Output enters raw_ through collect(); normalized() derives from it
 * the text that read_ indexes, so waitFor(), readThrough() and readRest() share one read position.
 * start() has to succeed before the other calls are of use. The destructor kills and reaps a child
 * that waitForExit() has not reaped.
 */
#include "tests/menu/MenuTerminal.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>

extern char** environ;

namespace menu_e2e {

namespace {

using Clock = std::chrono::steady_clock;

// Longest single wait in waitFor() and waitForExit(), so both look again at the text or the child
// before their deadline.
constexpr int kPollSliceMs = 20;
constexpr int kEndSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE};

// Cut down to whole milliseconds and never negative, because poll() takes a negative time-out as
// no limit; 0.4 ms left already counts as expired.
int remainingMs(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// The pointers lead into the strings themselves, so `texts` must outlive them unchanged; the
// closing null is the end mark execve() needs.
std::vector<char*> pointersTo(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (auto& text : texts) pointers.push_back(&text[0]);
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

MenuTerminal::MenuTerminal(std::string unitFolder, Options options)
    : unit_(std::move(unitFolder)), options_(std::move(options)) {
  if (options_.program.empty()) options_.program = MENU_BIN;
}

MenuTerminal::~MenuTerminal() {
  // Once waitForExit() has reaped the child, its process id may belong to another process, so no
  // signal is sent then.
  if (pid_ > 0 && !ended_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (terminal_ >= 0) ::close(terminal_);
  if (master_ >= 0) ::close(master_);
}

bool MenuTerminal::start() {
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return false;
  const char* name = ::ptsname(master_);
  terminal_ = name ? ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
  if (terminal_ < 0 || ::tcgetattr(terminal_, &initial_) != 0) return false;

  std::vector<std::string> argv{options_.program};
  argv.insert(argv.end(), options_.arguments.begin(), options_.arguments.end());
  std::vector<std::string> environment;
  // An inherited MATRIX_ROOT is dropped, which leaves the entry added below as the only one.
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "MATRIX_ROOT=", 12) != 0) environment.emplace_back(*e);
  environment.push_back("MATRIX_ROOT=" + unit_);
  // Built before the fork: the child only calls what is safe there.
  const std::vector<char*> argvPointers = pointersTo(argv);
  const std::vector<char*> environmentPointers = pointersTo(environment);

  pid_ = ::fork();
  if (pid_ == 0) runChild(argvPointers.data(), environmentPointers.data());
  return pid_ > 0;
}

// Exits with 126 when the set-up fails and 127 when execve() does; waitForExit() returns the raw
// wait status, so 126 arrives as 126 * 256 = 32256. The dup2() copies lack close-on-exec and stay
// open in the program, unlike master_ and terminal_.
void MenuTerminal::runChild(char* const* argv, char* const* environment) {
  const int input = options_.terminalInput ? terminal_ : ::open("/dev/null", O_RDONLY);
  // The program's own session, with this terminal as its controlling one.
  if (::setsid() < 0 || ::ioctl(terminal_, TIOCSCTTY, 0) != 0 || input < 0 ||
      ::dup2(input, 0) < 0 || ::dup2(terminal_, 1) < 0 || ::dup2(terminal_, 2) < 0)
    ::_exit(126);
  // SIGQUIT would otherwise be able to leave a core file; the limit outlasts execve().
  const rlimit noCore{0, 0};
  ::setrlimit(RLIMIT_CORE, &noCore);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  // Ignored signals stay ignored across execve(), as blocked ones stay blocked, so both are reset.
  for (int signalNumber : kEndSignals) ::signal(signalNumber, SIG_DFL);
  if (options_.user) {
    // The user id goes last: without root rights the groups could no longer be changed.
    const uid_t user = *options_.user;
    if (::setgroups(0, nullptr) != 0 || ::setresgid(user, user, user) != 0 ||
        ::setresuid(user, user, user) != 0)
      ::_exit(126);
  }
  ::execve(argv[0], argv, environment);
  ::_exit(127);
}

void MenuTerminal::type(const std::string& keys) {
  size_t done = 0;
  while (done < keys.size()) {
    const ssize_t n = ::write(master_, keys.data() + done, keys.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

bool MenuTerminal::waitFor(const std::string& text, int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (normalized().find(text, read_) != std::string::npos) return true;
    if (remainingMs(deadline) == 0) return false;
    collect(std::min(kPollSliceMs, remainingMs(deadline)));
  }
}

std::string MenuTerminal::readThrough(const std::string& text, int timeoutMs) {
  if (!waitFor(text, timeoutMs)) return readRest();
  const std::string all = normalized();
  // With read_ at 5 and the 21 characters of a prompt found at 40, end is 61; later output stays
  // for the next call.
  const size_t end = all.find(text, read_) + text.size();
  std::string part = all.substr(read_, end - read_);
  read_ = end;
  return part;
}

std::string MenuTerminal::readRest() {
  collect(0);
  const std::string all = normalized();
  std::string rest = all.substr(read_);
  read_ = all.size();
  return rest;
}

std::string MenuTerminal::transcript() {
  collect(0);
  return normalized();
}

bool MenuTerminal::signal(int signalNumber) const {
  return pid_ > 0 && ::kill(pid_, signalNumber) == 0;
}

std::optional<int> MenuTerminal::waitForExit(int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    int status = 0;
    // This reaps the child, so the status can be had once; a further call would run to its
    // time-out.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      ended_ = true;
      collect(0);
      return status;
    }
    if (remainingMs(deadline) == 0) return std::nullopt;
    // Reading while waiting keeps a program from blocking on a full terminal buffer.
    collect(std::min(kPollSliceMs, remainingMs(deadline)));
  }
}

termios MenuTerminal::settings() const {
  termios now{};
  ::tcgetattr(terminal_, &now);
  return now;
}

bool MenuTerminal::waitForSettings(const std::function<bool(const termios&)>& condition,
                                   int timeoutMs) const {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!condition(settings())) {
    if (remainingMs(deadline) == 0) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

bool MenuTerminal::sameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

void MenuTerminal::collect(int timeoutMs) {
  if (master_ < 0) return;
  pollfd ready{master_, POLLIN, 0};
  // Everything waiting now, after at most timeoutMs for the first bytes.
  for (int wait = timeoutMs; ::poll(&ready, 1, wait) > 0; wait = 0) {
    // A hang-up without data would make poll() return at once again and again, so it ends the
    // loop.
    if (!(ready.revents & POLLIN)) return;
    char chunk[4096];
    const ssize_t n = ::read(master_, chunk, sizeof chunk);
    if (n <= 0) return;
    raw_.append(chunk, static_cast<size_t>(n));
  }
}

// Raw "a\r\nb\r" gives "a\nb", and "a\nb\n" once the "\n" has come. Text given out earlier
// therefore never changes as raw_ grows, which keeps read_ valid.
std::string MenuTerminal::normalized() const {
  // A "\r" at the very end waits for what follows it.
  const size_t complete = !raw_.empty() && raw_.back() == '\r' ? raw_.size() - 1 : raw_.size();
  std::string text;
  text.reserve(complete);
  for (size_t i = 0; i < complete; ++i)
    if (!(raw_[i] == '\r' && i + 1 < complete && raw_[i + 1] == '\n')) text += raw_[i];
  return text;
}

}  // namespace menu_e2e
