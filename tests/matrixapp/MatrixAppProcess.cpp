/*
 * Runs the real program as a child process on a throwaway folder and lets a test watch it from
 * outside. The constructor lays out the unit folder with its settings file and blank EEPROM image;
 * start() forks and executes the program with MATRIX_ROOT pointing there, and the waits poll its
 * output and state files. pid_ ties the calls together: it is positive from a successful start()
 * until waitForExit() or stop() has seen the child end. The descriptor limit, network namespace
 * and small disk are read in start(), so they must be set before it.
 */
#include "tests/matrixapp/MatrixAppProcess.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/ImageDevice.h"
#include "platform/TestUnit.h"

extern char** environ;

namespace e2e {

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kPollMs = 5;

// An empty TMPDIR counts as unset. mkdtemp() writes the final name over the X characters in place,
// so the pattern itself is the result.
std::string makeTempFolder() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/matrixapp-e2e.XXXXXX";
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

bool writeText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::trunc);
  out << text;
  return static_cast<bool>(out);
}

// pread/pwrite on an image file, whole transfers only.
bool transfer(const std::string& path, bool write, size_t offset, uint8_t* bytes, size_t count) {
  // Without O_CREAT a missing image is a failure, not a new file.
  int fd = ::open(path.c_str(), (write ? O_WRONLY : O_RDONLY) | O_CLOEXEC);
  if (fd < 0) return false;
  ssize_t n = write ? ::pwrite(fd, bytes, count, static_cast<off_t>(offset))
                    : ::pread(fd, bytes, count, static_cast<off_t>(offset));
  ::close(fd);
  // A short count, such as a read across the end of the image, fails just like -1.
  return n == static_cast<ssize_t>(count);
}

}  // namespace

// unit_ and outputFile_ are built from base_, so base_ must stay declared before them in the
// class.
MatrixAppProcess::MatrixAppProcess(std::initializer_list<Setting> settings)
    : base_(makeTempFolder()), unit_(base_ + "/unit"), outputFile_(base_ + "/output") {
  if (::mkdir(unit_.c_str(), 0755) != 0 || ::mkdir(file("dev").c_str(), 0755) != 0)
    throw std::runtime_error("cannot create the unit folder");
  std::string conf;
  bool scaleGiven = false;
  for (const auto& [key, value] : settings) {
    conf.append(key).append("=").append(value).append("\n");
    scaleGiven = scaleGiven || key == "time_scale";
  }
  if (!scaleGiven) conf += std::string("time_scale=") + kTimeScale + "\n";
  if (!writeText(file("unit.conf"), conf) ||
      !platform::ImageDevice::createBlank(file("dev/i2c1a"), kEepromSize))
    throw std::runtime_error("cannot prepare the unit folder");
}

// The program must be gone before its folder is removed. Removing base_ and not unit_ spares the
// folder of another instance after runOnUnitOf().
MatrixAppProcess::~MatrixAppProcess() {
  stop();
  platform::TestUnit::removeTree(base_);
}

std::string MatrixAppProcess::readFile(const std::string& relative) const {
  std::ifstream in(file(relative), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool MatrixAppProcess::writeEeprom(size_t offset, const Bytes& bytes) {
  // transfer() takes a writable pointer because it serves both directions, hence the copy.
  Bytes copy = bytes;
  return transfer(file("dev/i2c1a"), true, offset, copy.data(), copy.size());
}

Bytes MatrixAppProcess::readEeprom(size_t offset, size_t count) const {
  Bytes bytes(count);
  // A failed or partial read gives an empty vector, never bytes left at zero.
  if (!transfer(file("dev/i2c1a"), false, offset, bytes.data(), count)) bytes.clear();
  return bytes;
}

// The constructor does not create dev/fl, so the result is empty until something else has.
Bytes MatrixAppProcess::readFlash(size_t offset, size_t count) const {
  Bytes bytes(count);
  if (!transfer(file("dev/fl"), false, offset, bytes.data(), count)) bytes.clear();
  return bytes;
}

bool MatrixAppProcess::start() {
  if (pid_ > 0) return false;
  // Everything the child needs is built before fork: the test process has threads.
  std::vector<std::string> environment;
  // An inherited MATRIX_ROOT is left out so that the entry added below is the only one; 12 is the
  // length of "MATRIX_ROOT=".
  for (char** e = environ; *e; ++e) {
    if (std::strncmp(*e, "MATRIX_ROOT=", 12) != 0) environment.emplace_back(*e);
  }
  environment.push_back("MATRIX_ROOT=" + unit_);
  // These pointers lead into the strings of environment, which must not change from here until the
  // fork.
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string program = MATRIXAPP_BIN;
  char* argv[] = {program.data(), nullptr};
  // O_APPEND keeps what earlier starts wrote, so output() spans all runs. O_CLOEXEC closes this
  // descriptor at exec, while its copies on stdout and stderr stay open.
  int out = ::open(outputFile_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (out < 0) return false;

  const rlimit limit{descriptorLimit_.value_or(0), descriptorLimit_.value_or(0)};
  // -1 stands both for no namespace wanted and for a failed open; the check below tells them apart
  // by the path.
  const int network =
      networkNamespace_.empty() ? -1 : ::open(networkNamespace_.c_str(), O_RDONLY | O_CLOEXEC);
  if (!networkNamespace_.empty() && network < 0) {
    ::close(out);
    return false;
  }
  const std::string diskOptions = "size=" + smallDisk_;
  pid_t child = ::fork();
  // The child leaves with _exit() so that it runs no exit handlers and flushes no buffers of the
  // test process. A failure here comes after start() could return true, so it shows only in the
  // wait status: 126 for the limit, 125 for the network, kNoSmallDisk for the disk, 127 for the
  // exec.
  if (child == 0) {
    if (descriptorLimit_ && ::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(126);
    if (network >= 0 && ::setns(network, CLONE_NEWNET) != 0) ::_exit(125);
    // Private first, so the mount never reaches the machine's namespace.
    if (!smallDisk_.empty() &&
        (::unshare(CLONE_NEWNS) != 0 ||
         ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
         ::mount("tmpfs", unit_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, diskOptions.c_str()) != 0))
      ::_exit(kNoSmallDisk);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(out, STDERR_FILENO);
    ::execve(argv[0], argv, envp.data());
    ::_exit(127);
  }
  ::close(out);
  if (network >= 0) ::close(network);
  if (child < 0) return false;
  pid_ = child;
  return true;
}

std::string MatrixAppProcess::output() const {
  std::ifstream in(outputFile_, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The condition is tested before the clock, so it runs at least once even with a timeout of 0.
bool MatrixAppProcess::waitFor(const std::function<bool()>& condition, int timeoutMs) {
  const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (condition()) return true;
    if (Clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
  }
}

// Searches everything written since the first start, so text from before the call matches at once.
bool MatrixAppProcess::waitForOutput(const std::string& text, int timeoutMs) const {
  return waitFor([&] { return output().find(text) != std::string::npos; }, timeoutMs);
}

bool MatrixAppProcess::waitForFileText(const std::string& relative, const std::string& text,
                                       int timeoutMs) const {
  return waitFor([&] { return readFile(relative).find(text) != std::string::npos; }, timeoutMs);
}

bool MatrixAppProcess::powerLedOn() const {
  // Only the power LED ever takes the value 2 ("<index> <value>" lines).
  std::istringstream leds(readFile("var/state/leds"));
  int index = 0;
  int value = 0;
  // Reading stops at the first line that is not two numbers, and a missing file reads as "", so
  // both end in false. With "0 1" and "3 2" the second line gives true.
  while (leds >> index >> value) {
    if (value == 2) return true;
  }
  return false;
}

bool MatrixAppProcess::holdsOpen(const std::string& relative) const {
  // The links in /proc name resolved absolute paths, so the wanted path is resolved too; that
  // needs the file to exist.
  char* wanted = ::realpath(file(relative).c_str(), nullptr);
  if (!wanted || pid_ <= 0) {
    std::free(wanted);
    return false;
  }
  const std::string fds = "/proc/" + std::to_string(pid_) + "/fd";
  bool held = false;
  if (DIR* folder = ::opendir(fds.c_str())) {
    while (dirent* entry = ::readdir(folder)) {
      char target[PATH_MAX];
      const ssize_t n = ::readlink((fds + "/" + entry->d_name).c_str(), target, sizeof target - 1);
      // readlink() adds no terminator, so n sets the length. "." and ".." are not links, give -1
      // and are passed over.
      if (n > 0 && std::string(target, static_cast<size_t>(n)) == wanted) held = true;
    }
    ::closedir(folder);
  }
  std::free(wanted);
  return held;
}

bool MatrixAppProcess::waitUntilUp(int timeoutMs) const {
  return waitFor([&] { return powerLedOn(); }, timeoutMs);
}

// The pid_ check matters: kill() with -1 would signal every process the test may signal.
bool MatrixAppProcess::signal(int signalNumber) const {
  return pid_ > 0 && ::kill(pid_, signalNumber) == 0;
}

std::optional<int> MatrixAppProcess::waitForExit(int timeoutMs) {
  if (pid_ <= 0) return std::nullopt;
  int status = 0;
  bool ended = waitFor(
      [&] {
        pid_t r = ::waitpid(pid_, &status, WNOHANG);
        // waitpid() gives 0 while the child still runs. ECHILD means there is no child left to
        // reap; that counts as ended too, with status still 0.
        return r == pid_ || (r < 0 && errno == ECHILD);
      },
      timeoutMs);
  // After a timeout pid_ is kept, so the caller can wait again or call stop().
  if (!ended) return std::nullopt;
  pid_ = -1;
  return status;
}

void MatrixAppProcess::stop() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  // This asks whether there is a status, not what it is: a status of 0 also counts as ended, and
  // pid_ is then already cleared.
  if (waitForExit(kStopGraceMs)) return;
  ::kill(pid_, SIGKILL);
  // SIGKILL cannot be caught or ignored, so this wait needs no timeout of its own.
  int status = 0;
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
}

}  // namespace e2e
