#include "platform/SimulatedEnv.h"

#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>

#include "platform/CommandRunner.h"
#include "platform/CrosspointDevice.h"
#include "platform/DeviceInfoDevice.h"
#include "platform/FpgaDevice.h"
#include "platform/ImageDevice.h"
#include "platform/LedDevice.h"
#include "platform/StateFile.h"
#include "platform/UnitControlDevice.h"
#include "platform/UnitFolder.h"

namespace platform {

namespace {

// Called while root_ is being initialised, so the folder has been prepared before any other member
// uses a path below it.
std::string prepared(const std::string& folder) {
  UnitFolder::prepare(folder);
  return folder;
}

// "/bin/flash" gives "flash"; a name without a slash comes back whole.
std::string baseName(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// Members are initialised in the order the class declares them, whatever the order of this list.
// root_ must stay first because the paths are built from it, and config_ must stay before clock_,
// which reads time_scale from it.
SimulatedEnv::SimulatedEnv(const std::string& folder)
    : root_(prepared(folder)),
      config_(root_.folder() + "/unit.conf"),
      clock_(config_.getDouble("time_scale", 1.0)),
      devicesLog_(root_.folder() + "/var/log/devices.log"),
      commandsLog_(root_.folder() + "/var/log/commands.log"),
      links_(root_.folder(), devicesLog_, clock_),
      network_(config_, root_.folder() + "/proc/net/route"),
      deviceFdSource_(::eventfd(0, EFD_CLOEXEC)) {
  // Brings proc/net/route in line with unit.conf at the start, before any route has been changed.
  network_.writeProcRoute();
}

// A device's number is in files_ while open and in spareDeviceFds_ once closed, never in both, so
// no descriptor is closed twice here. Files the program left open are closed as well.
SimulatedEnv::~SimulatedEnv() {
  std::lock_guard<std::mutex> hold(filesLock_);
  for (auto& entry : files_) ::close(entry.first);
  files_.clear();
  for (int fd : spareDeviceFds_) ::close(fd);
  if (deviceFdSource_ >= 0) ::close(deviceFdSource_);
}

// An empty result is a refusal by resolve(). Callers in this class turn it into their own failure
// and leave errno as they find it.
std::string SimulatedEnv::path(const std::string& unitPath) const {
  return root_.resolve(unitPath);
}

bool SimulatedEnv::startLinks() {
  // Started links keep their port counts: no reading of unit.conf per open.
  if (links_.started()) return true;
  return links_.start(config_.stationPorts(), config_.serverPorts());
}

// A simulated driver by name. Its maker is written inside a member, so it
// may use the unit's private parts.
struct SimulatedEnv::DeviceKind {
  // The full device path. It is compared as a whole and is also the key in devices_.
  const char* name;
  std::unique_ptr<SimDevice> (*make)(SimulatedEnv& unit, const std::string& device);
};

// The table is static, so the returned pointer stays valid for the life of the process. Link
// devices are not listed, as their names carry a number and are taken apart by parseLinkDevice().
const SimulatedEnv::DeviceKind* SimulatedEnv::findDevice(const std::string& name) {
  using Made = std::unique_ptr<SimDevice>;
  static const DeviceKind kDevices[] = {
      {"/dev/i2c1a",
       [](SimulatedEnv& unit, const std::string& device) -> Made {
         return std::make_unique<ImageDevice>(device, unit.root_.folder() + device,
                                              UnitFolder::kEepromSize, unit.devicesLog_);
       }},
      {"/dev/fl",
       [](SimulatedEnv& unit, const std::string& device) -> Made {
         return std::make_unique<ImageDevice>(device, unit.root_.folder() + device,
                                              UnitFolder::kFlashSize, unit.devicesLog_);
       }},
      {"/dev/di",
       [](SimulatedEnv& unit, const std::string&) -> Made {
         return std::make_unique<DeviceInfoDevice>(unit.devicesLog_, unit.config_, unit.links_,
                                                   unit.deviceInfoScript_);
       }},
      {"/dev/ms",
       [](SimulatedEnv& unit, const std::string&) -> Made {
         return std::make_unique<CrosspointDevice>(unit.devicesLog_, unit.config_,
                                                   unit.root_.folder() + "/var/state/crosspoint");
       }},
      {"/dev/led",
       [](SimulatedEnv& unit, const std::string&) -> Made {
         return std::make_unique<LedDevice>(unit.devicesLog_, unit.config_,
                                            unit.root_.folder() + "/var/state/leds");
       }},
      {"/dev/fpga",
       [](SimulatedEnv& unit, const std::string&) -> Made {
         return std::make_unique<FpgaDevice>(unit.devicesLog_, unit.config_);
       }},
      {"/dev/zor",
       [](SimulatedEnv& unit, const std::string&) -> Made {
         return std::make_unique<UnitControlDevice>(unit.devicesLog_, unit.links_);
       }},
  };
  for (const DeviceKind& kind : kDevices)
    if (name == kind.name) return &kind;
  return nullptr;
}

bool SimulatedEnv::isDevice(const std::string& name) {
  bool serverSide;
  int number;
  return findDevice(name) || parseLinkDevice(name, serverSide, number);
}

// All opens of one device share one driver. The lock covers the building too, so two threads that
// open it at once cannot make two drivers. Entries are not removed while the unit lives, so the
// plain pointer may be used after the lock is released.
SimDevice* SimulatedEnv::device(const DeviceKind& kind) {
  std::lock_guard<std::mutex> hold(devicesLock_);
  auto& slot = devices_[kind.name];
  if (!slot) slot = kind.make(*this, kind.name);
  return slot.get();
}

std::shared_ptr<SimHandle> SimulatedEnv::openDevice(const std::string& name, int flags) {
  bool serverSide = false;
  int number = 0;
  const bool link = parseLinkDevice(name, serverSide, number);
  // The result is not needed here: for a link, links_.open() decides the outcome, and the open of
  // "/dev/zor" goes on whether or not the links could be started.
  if (link || name == "/dev/zor") startLinks();
  if (link) return links_.open(serverSide, number, flags);
  const DeviceKind* kind = findDevice(name);
  if (!kind) {
    errno = ENODEV;
    return nullptr;
  }
  return device(*kind)->open(flags);
}

int SimulatedEnv::open(const std::string& unitPath, int flags, mode_t mode) {
  // The normalised path, not the text given, decides whether this is a device and which faults
  // apply, and it is kept for the fault checks of later calls.
  const std::string normal = UnitRoot::normalize(unitPath);
  if (normal.empty()) {
    errno = EACCES;
    return -1;
  }
  const bool device = isDevice(normal);
  // The fault is checked before anything is opened, so an injected failure neither builds a driver
  // nor starts the data links.
  const FaultVerdict verdict = faults_.check(FaultOp::Open, normal);
  if (verdict.fail) {
    errno = verdict.error;
    if (device) logRequest(devicesLog_, normal, "open (injected fault)", -1);
    return -1;
  }
  OpenFile file{normal, nullptr};
  int fd;
  if (device) {
    file.handle = openDevice(normal, flags);
    if (!file.handle) return -1;
    fd = takeDeviceFd();
  } else {
    // O_NOFOLLOW meets a last link itself and fails with ELOOP there.
    const std::string machinePath =
        (flags & O_NOFOLLOW) ? root_.resolveEntry(normal) : path(normal);
    if (machinePath.empty()) return -1;
    fd = ::open(machinePath.c_str(), flags, mode);
  }
  // If a device was opened but no descriptor could be had, file goes out of scope here and
  // releases its handle.
  if (fd < 0) return -1;
  std::lock_guard<std::mutex> hold(filesLock_);
  // Assignment, not insertion: an entry left under this number by a descriptor closed some other
  // way is replaced.
  files_[fd] = std::move(file);
  return fd;
}

// The number belongs to a real descriptor, so the kernel gives it to no other open while the
// device uses it. The lock is held only for the spare list, and open() takes it again to record
// the file. If the eventfd could not be made, the copy fails and so does the open.
int SimulatedEnv::takeDeviceFd() {
  {
    std::lock_guard<std::mutex> hold(filesLock_);
    if (!spareDeviceFds_.empty()) {
      const int fd = spareDeviceFds_.back();
      spareDeviceFds_.pop_back();
      return fd;
    }
  }
  // A copy of a descriptor of our own costs less than a new descriptor.
  return ::fcntl(deviceFdSource_, F_DUPFD_CLOEXEC, 0);
}

// Copies the entry out so that the caller can work without filesLock_: a driver's read that waits
// does not hold up other files. The copied shared_ptr also keeps the handle alive if another
// thread closes the descriptor meanwhile.
bool SimulatedEnv::lookup(int fd, OpenFile& file) {
  std::lock_guard<std::mutex> hold(filesLock_);
  const auto it = files_.find(fd);
  if (it == files_.end()) return false;
  file = it->second;
  return true;
}

// A device's descriptor is not given back to the kernel but set aside. If a device had number 7,
// close(7) returns 0, a second close(7) fails with EBADF, and the next device open gets 7 again.
int SimulatedEnv::close(int fd) {
  std::shared_ptr<SimHandle> handle;
  {
    std::lock_guard<std::mutex> hold(filesLock_);
    const auto it = files_.find(fd);
    if (it != files_.end()) {
      // Moved out so that the driver's handle is released after the lock, when this function
      // returns.
      handle = std::move(it->second.handle);
      // The entry must go before the kernel's close below. The other way round, another thread
      // could be given the same number in between and lose its new entry.
      files_.erase(it);
      if (handle) spareDeviceFds_.push_back(fd);
    } else if (std::find(spareDeviceFds_.begin(), spareDeviceFds_.end(), fd) !=
               spareDeviceFds_.end()) {
      errno = EBADF;  // closed already
      return -1;
    }
  }
  return handle ? 0 : ::close(fd);
}

// Descriptors that open() did not hand out, such as standard input, are not in files_ and go to
// the machine without a fault check.
ssize_t SimulatedEnv::read(int fd, void* buf, size_t count) {
  OpenFile file;
  if (!lookup(fd, file)) return ::read(fd, buf, count);
  if (!FaultInjector::apply(faults_.check(FaultOp::Read, file.unitPath), count)) return -1;
  return file.handle ? file.handle->read(buf, count) : ::read(fd, buf, count);
}

ssize_t SimulatedEnv::write(int fd, const void* buf, size_t count) {
  OpenFile file;
  if (!lookup(fd, file)) return ::write(fd, buf, count);
  if (!FaultInjector::apply(faults_.check(FaultOp::Write, file.unitPath), count)) return -1;
  return file.handle ? file.handle->write(buf, count) : ::write(fd, buf, count);
}

off_t SimulatedEnv::lseek(int fd, off_t offset, int whence) {
  OpenFile file;
  if (!lookup(fd, file) || !file.handle) return ::lseek(fd, offset, whence);
  return file.handle->lseek(offset, whence);
}

// Both public forms end here. The machine's ioctl takes a variable argument, so a plain number and
// a pointer must each be passed on as what they are. Only requests to simulated devices meet the
// injected faults.
int SimulatedEnv::ioctlOn(int fd, unsigned long request, const IoctlArg& arg) {
  OpenFile file;
  if (!lookup(fd, file) || !file.handle) {
    return arg.byValue ? ::ioctl(fd, request, arg.value) : ::ioctl(fd, request, arg.pointer);
  }
  const FaultVerdict verdict = faults_.check(FaultOp::Ioctl, file.unitPath, request);
  if (verdict.fail) {
    errno = verdict.error;
    return logRequest(devicesLog_, file.unitPath,
                      "request " + hexText(request) + " (injected fault)", -1);
  }
  return file.handle->ioctl(request, arg);
}

int SimulatedEnv::ioctl(int fd, unsigned long request, void* arg) {
  IoctlArg a;
  a.pointer = arg;
  return ioctlOn(fd, request, a);
}

int SimulatedEnv::ioctlValue(int fd, unsigned long request, unsigned long value) {
  IoctlArg a;
  a.value = value;
  a.byValue = true;
  return ioctlOn(fd, request, a);
}

// For a device this acts on the copied eventfd behind the number; the driver is not told.
int SimulatedEnv::fcntl(int fd, int command, int argument) {
  return ::fcntl(fd, command, argument);
}

int SimulatedEnv::stat(const std::string& unitPath, struct stat& info) {
  const std::string file = path(unitPath);
  return file.empty() ? -1 : ::stat(file.c_str(), &info);
}

int SimulatedEnv::fstat(int fd, struct stat& info) { return ::fstat(fd, &info); }

int SimulatedEnv::mkdir(const std::string& unitPath, mode_t mode) {
  const std::string folder = path(unitPath);
  return folder.empty() ? -1 : ::mkdir(folder.c_str(), mode);
}

int SimulatedEnv::rmdir(const std::string& unitPath) {
  const std::string folder = path(unitPath);
  return folder.empty() ? -1 : ::rmdir(folder.c_str());
}

int SimulatedEnv::unlink(const std::string& unitPath) {
  // The link itself goes, wherever it points.
  const std::string file = root_.resolveEntry(unitPath);
  return file.empty() ? -1 : ::unlink(file.c_str());
}

int SimulatedEnv::rename(const std::string& fromUnitPath, const std::string& toUnitPath) {
  // The fault is matched on the old name alone, before either path is resolved.
  const FaultVerdict verdict = faults_.check(FaultOp::Rename, UnitRoot::normalize(fromUnitPath));
  if (verdict.fail) {
    errno = verdict.error;
    return -1;
  }
  const std::string from = path(fromUnitPath);
  if (from.empty()) return -1;
  const std::string to = path(toUnitPath);
  return to.empty() ? -1 : ::rename(from.c_str(), to.c_str());
}

int SimulatedEnv::fsync(int fd) {
  OpenFile file;
  if (lookup(fd, file)) {
    // Checked before the handle is looked at, so a sync fault can fail devices as well as plain
    // files.
    const FaultVerdict verdict = faults_.check(FaultOp::Sync, file.unitPath);
    if (verdict.fail) {
      errno = verdict.error;
      return -1;
    }
    if (file.handle) return 0;  // a simulated driver keeps nothing back
  }
  return ::fsync(fd);
}

DIR* SimulatedEnv::opendir(const std::string& unitPath) {
  const FaultVerdict verdict = faults_.check(FaultOp::Open, UnitRoot::normalize(unitPath));
  if (verdict.fail) {
    errno = verdict.error;
    return nullptr;
  }
  const std::string folder = path(unitPath);
  return folder.empty() ? nullptr : ::opendir(folder.c_str());
}

// A name with a slash is tried as given; a bare one in three folders in this order, where the
// first executable file wins. PATH plays no part. An empty result sends the caller to its
// fallback.
std::string SimulatedEnv::findProgram(const std::string& argv0) const {
  std::vector<std::string> candidates;
  if (argv0.find('/') != std::string::npos)
    candidates.push_back(argv0);
  else
    for (const char* folder : {"/bin/", "/sbin/", "/usr/bin/"})
      candidates.push_back(folder + argv0);
  for (const auto& candidate : candidates) {
    std::string file = root_.resolveProgram(candidate);
    if (!file.empty() && ::access(file.c_str(), X_OK) == 0) return file;
  }
  return "";
}

// tar and mv of the machine work on the unit's files only: absolute paths
// are mapped under the root, relative ones count from it (the working
// folder) and may not climb out, and options that run other programs are
// refused.
bool SimulatedEnv::confineArguments(std::vector<std::string>& argv) const {
  // argv[0] is skipped because runCommand() replaces it. Arguments are changed in place, so after
  // a false return the vector may be partly mapped and must not be run.
  for (size_t i = 1; i < argv.size(); ++i) {
    std::string& arg = argv[i];
    if (arg.compare(0, 2, "--") == 0) {
      if (!confineLongOption(arg)) return false;
    } else if (arg[0] == '-') {
      // The whole bundle is searched, so "-cIf" is refused as well as "-I". This applies to mv
      // too.
      if (arg.find_first_of("IF") != std::string::npos)
        return false;  // tar: compress program, info script
    } else if (arg[0] == '/') {
      // "/tmp/a.tar" becomes "<root>/tmp/a.tar".
      const std::string mapped = path(arg);
      if (mapped.empty()) return false;
      arg = mapped;
    } else if (arg.find("..") != std::string::npos || path("/" + arg).empty()) {
      return false;  // relative to the root, the working folder: checked, kept as given
    }
  }
  return true;
}

bool SimulatedEnv::confineLongOption(std::string& arg) const {
  static const char* const kRefused[] = {"command",     "compress-program", "checkpoint-action",
                                         "info-script", "volume-script",    "rsh"};
  // The words are looked for anywhere in the argument, so "command" also catches "--to-command=x",
  // and a value that contains one of them is refused too.
  for (const char* word : kRefused)
    if (arg.find(word) != std::string::npos) return false;
  // Only a value that starts with a slash is mapped: "--directory=/tmp" has its '=' at 11, so the
  // text from 12 on is replaced and "--directory=<root>/tmp" results.
  const auto eq = arg.find('=');
  if (eq != std::string::npos && eq + 1 < arg.size() && arg[eq + 1] == '/') {
    const std::string mapped = path(arg.substr(eq + 1));
    if (mapped.empty()) return false;
    arg.replace(eq + 1, std::string::npos, mapped);
  }
  return true;
}

int SimulatedEnv::standInStatus(const std::string& name) const {
  return static_cast<int>(
      config_.getInt("command_status_" + name, config_.getInt("command_status", 0)));
}

int SimulatedEnv::runCommand(const std::vector<std::string>& argv, int timeoutMs,
                             std::string* output, CommandEnvironment environment) {
  if (argv.empty() || argv[0].empty()) {
    errno = EINVAL;
    return -1;
  }
  commandsLog_.appendRaw(CommandRunner::describe(argv));
  if (output) output->clear();
  // The caller's limit is in the unit's time, while the child process runs in real time.
  const int64_t timeout = clock_.realTimeoutMicros(timeoutMs);
  CommandSpec spec{findProgram(argv[0]), argv, root_.folder(), {"MATRIX_ROOT=" + root_.folder()}};
  if (environment == CommandEnvironment::kCleared) CommandRunner::clearEnvironment(spec);
  if (!spec.program.empty()) return CommandRunner::run(spec, timeout, output);
  // Reached only when the folder has no such program; one placed there takes precedence even over
  // tar and mv.
  const std::string name = baseName(argv[0]);
  if (name != "tar" && name != "mv") return runStandIn(argv);
  // Only the copy in spec is mapped, so the refusal is logged with the arguments as the caller
  // gave them.
  if (!confineArguments(spec.argv)) {
    commandsLog_.appendRaw("refused: " + CommandRunner::describe(argv));
    errno = EACCES;
    return -1;
  }
  // The bare name replaces a unit path such as "/bin/tar", which was not found under the folder.
  spec.program = name;
  spec.argv[0] = name;
  return CommandRunner::run(spec, timeout, output);
}

int SimulatedEnv::runStandIn(const std::vector<std::string>& argv) {
  const std::string name = baseName(argv[0]);
  const int status = standInStatus(name);
  // A failure configured for nvdata leaves the stored variables as they were.
  if (name == "nvdata" && status == 0) storeBootEnvironment(argv);
  return status;
}

void SimulatedEnv::storeBootEnvironment(const std::vector<std::string>& argv) {
  if (argv.size() < 3 || argv.size() > 4 || argv[1] != "setenv") return;
  const std::string& name = argv[2];
  const std::string value = argv.size() == 4 ? argv[3] : "";
  // One NAME=VALUE per line: what would break a line or a name is not kept.
  if (name.empty() || name.find_first_of("=\n") != std::string::npos ||
      value.find('\n') != std::string::npos)
    return;
  const std::string file = root_.folder() + "/var/state/bootenv";
  // Held from the reading to the writing. Otherwise two threads could start from the same old text
  // and the later write would drop the other's variable.
  std::lock_guard<std::mutex> hold(bootEnvironmentLock_);
  std::ifstream in(file);
  std::string text;
  // Copies every line but the old one of this name. The '=' is part of the comparison, so setting
  // "ip" does not remove "ipaddr=...". A file that does not exist yet reads as empty.
  for (std::string line; std::getline(in, line);)
    if (line.compare(0, name.size() + 1, name + "=") != 0) text += line + "\n";
  // The argument count decides, not the value: an empty VALUE stores "NAME=", a missing one only
  // removes the line. A changed variable moves to the end.
  if (argv.size() == 4) text += name + "=" + value + "\n";
  writeFileAtomically(file, text);
}

int SimulatedEnv::setHostName(const std::string& name) {
  if (writeFileAtomically(root_.folder() + "/var/state/hostname", name + "\n")) return 0;
  errno = EIO;
  return -1;
}

std::string SimulatedEnv::kernelRelease() { return config_.get("kernel_release", "2.4.20"); }

std::string SimulatedEnv::terminalName(int fd) {
  const std::string configured = config_.get("terminal_name", "");
  return configured.empty() ? Env::terminalName(fd) : configured;
}

pid_t SimulatedEnv::spawnCommand(const std::vector<std::string>& argv) {
  if (argv.empty() || argv[0].empty()) {
    errno = EINVAL;
    return -1;
  }
  commandsLog_.appendRaw(CommandRunner::describe(argv));
  CommandSpec spec{findProgram(argv[0]), argv, root_.folder(), {"MATRIX_ROOT=" + root_.folder()}};
  if (spec.program.empty()) return CommandRunner::spawnExit(runStandIn(argv));
  return CommandRunner::spawn(spec);
}

int SimulatedEnv::signalProcess(pid_t pid, const std::string& name, int signal) {
  const std::string environment = processFile(pid, "environ");
  // Must stay the same text as the entry runCommand() and spawnCommand() put into a program's
  // environment, or the unit would no longer know its own processes.
  const std::string mine = "MATRIX_ROOT=" + root_.folder();
  bool own = false;
  // The environment is a row of entries that each end in a zero byte. Whole entries are compared,
  // so a unit in "/tmp/unit1" does not take a process of "/tmp/unit10" for its own. An empty
  // environment matches nothing and gives ESRCH.
  for (size_t at = 0; at < environment.size() && !own;) {
    size_t end = environment.find('\0', at);
    // The last entry may lack its zero byte; it then runs to the end of the text.
    if (end == std::string::npos) end = environment.size();
    own = environment.compare(at, end - at, mine) == 0;
    at = end + 1;
  }
  if (!own) {
    errno = ESRCH;
    return -1;
  }
  return Env::signalProcess(pid, name, signal);
}

bool SimulatedEnv::getInterface(const std::string& name, InterfaceInfo& info) {
  return network_.getInterface(name, info);
}

bool SimulatedEnv::setInterface(const std::string& name, const InterfaceInfo& info,
                                unsigned settings) {
  return network_.setInterface(name, info, settings);
}

bool SimulatedEnv::getRoutes(std::vector<RouteEntry>& routes) { return network_.getRoutes(routes); }

bool SimulatedEnv::addRoute(const RouteEntry& route) { return network_.addRoute(route); }

bool SimulatedEnv::deleteRoute(const RouteEntry& route) { return network_.deleteRoute(route); }

// The pointer refers to the process-wide instance, so the caller must not delete it.
SimulatedEnv* simulatedEnv() { return dynamic_cast<SimulatedEnv*>(&Env::instance()); }

}  // namespace platform
