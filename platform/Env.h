// The one seam between the programs and the unit's operating system and
// hardware. On the unit (MATRIX_ROOT unset or "/") every call goes to the
// kernel; with MATRIX_ROOT=DIR the same calls reach a simulated unit kept in
// DIR, so application code issues exactly the requests a real driver gets.
//
// Errors are reported as the kernel reports them: -1 (or false) with errno
// set. Nothing here throws. Descriptors from open() are closed with close().
//
// See also: DeviceRequests.h (request codes and records of the drivers),
// SimulatedEnv.h (what the simulated unit does), TestUnit.h and LinkPeer.h
// (a simulated unit in a test, peers plugged into its data links),
// FaultInjector.h (failing calls on purpose).
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <termios.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// Address settings of a network interface, addresses in host byte order.
struct InterfaceInfo {
  uint32_t address = 0;
  uint32_t netmask = 0;
  uint32_t broadcast = 0;
  uint8_t hwaddr[6] = {0, 0, 0, 0, 0, 0};
};

// The settings of an InterfaceInfo that Env::setInterface() writes, each one
// request to the system (in this order). A hardware address is refused
// (EBUSY) while the interface is up.
enum InterfaceSetting : unsigned {
  kSetAddress = 1,
  kSetNetmask = 2,
  kSetBroadcast = 4,
  kSetHwaddr = 8,
};

// One entry of the IPv4 routing table, addresses in host byte order.
struct RouteEntry {
  std::string interface;
  uint32_t destination = 0;
  uint32_t gateway = 0;
  uint32_t netmask = 0;
  unsigned flags = 0;  // RTF_* flags as the kernel's route table gives them
  int metric = 0;
  int mtu = 0;
  int window = 0;
  int irtt = 0;  // initial round-trip time
};

// An IPv4 socket address, in host byte order.
struct SocketAddress {
  uint32_t address = 0;
  uint16_t port = 0;
};

class Env {
 public:
  virtual ~Env() = default;

  // The process-wide environment, chosen by MATRIX_ROOT on first use. When
  // the simulated unit's folder cannot be made, the process ends there with
  // status 1 and one line on stderr naming the path and the error.
  static Env& instance();
  // Replaces the process-wide environment (tests: a fresh simulated unit);
  // nullptr makes the next instance() choose by MATRIX_ROOT again. The old
  // one is destroyed: whoever calls this makes sure no thread still uses it.
  static void install(std::unique_ptr<Env> env);

  virtual bool isSimulated() const = 0;
  // The folder the unit's absolute paths live under ("/" on the unit).
  virtual std::string root() const = 0;

  // Maps an absolute path of the unit ("/dev/fl", "/etc/SysInfo.txt") to the
  // path to use on this machine. Returns "" (errno EACCES) for a path that
  // would leave the root through ".." or a symbolic link.
  virtual std::string path(const std::string& unitPath) const = 0;

  // --- Device and file access at syscall level --------------------------
  // `unitPath` is the unit's path; devices with a simulated driver are
  // dispatched to it, everything else is opened at path(unitPath).
  virtual int open(const std::string& unitPath, int flags, mode_t mode = 0644) = 0;
  virtual int close(int fd) = 0;
  virtual ssize_t read(int fd, void* buf, size_t count) = 0;
  virtual ssize_t write(int fd, const void* buf, size_t count) = 0;
  virtual off_t lseek(int fd, off_t offset, int whence) = 0;
  // A request whose argument is the address of a record or integer.
  virtual int ioctl(int fd, unsigned long request, void* arg) = 0;
  // A request whose argument is passed by value.
  virtual int ioctlValue(int fd, unsigned long request, unsigned long value) = 0;

  // Status flags of a descriptor (F_GETFL, F_SETFL with an int argument).
  virtual int fcntl(int fd, int command, int argument) = 0;
  // An advisory whole-file lock (LOCK_EX, LOCK_SH, LOCK_UN, LOCK_NB) held by
  // the open file, so it ends with its last descriptor or the process.
  virtual int flock(int fd, int operation);

  // --- Terminals -------------------------------------------------------------
  // The settings of a terminal descriptor (tcgetattr) and applying them at
  // once (tcsetattr, TCSANOW). Both are async-signal-safe: a handler may
  // put a terminal back before the process ends.
  virtual int terminalSettings(int fd, termios& settings);
  virtual int applyTerminalSettings(int fd, const termios& settings);

  // --- Files and folders ---------------------------------------------------
  // The system calls of the same names on the unit's paths. stat() follows
  // symbolic links.
  virtual int stat(const std::string& unitPath, struct stat& info) = 0;
  virtual int fstat(int fd, struct stat& info) = 0;
  virtual int mkdir(const std::string& unitPath, mode_t mode) = 0;
  virtual int rmdir(const std::string& unitPath) = 0;
  virtual int unlink(const std::string& unitPath) = 0;
  // The target of the symbolic link `unitPath`, as the link holds it
  // (readlink); 0, or -1 with errno set (EINVAL: not a link).
  virtual int readLink(const std::string& unitPath, std::string& target);
  virtual int rename(const std::string& fromUnitPath, const std::string& toUnitPath) = 0;
  // fsync, fchmod and fchown of an open file (a file replaced by renaming a
  // new one over it is flushed first and keeps the old one's mode and owner).
  virtual int fsync(int fd);
  virtual int fchmod(int fd, mode_t mode);
  virtual int fchown(int fd, uid_t owner, gid_t group);
  // A folder's entries ("." and ".." included) in the system's order; the
  // caller ends every listing opendir() gave with closedir().
  virtual DIR* opendir(const std::string& unitPath) = 0;
  // The next entry's name, valid until the next call; nullptr at the end
  // (or on a failure, errno set). Large entry offsets are read in full, so
  // listings also work for 32-bit programs on 64-bit file systems.
  virtual const char* readdir(DIR* dir);
  virtual int closedir(DIR* dir);
  // The working folder as a unit path, against which relative paths count;
  // "" (errno set) when it cannot be told.
  virtual std::string currentDirectory() const = 0;

  // --- Programs ----------------------------------------------------------
  // What a program run by runCommand finds in its environment: ours, or
  // only a fixed PATH (the simulated unit adds MATRIX_ROOT), so that nothing
  // of the caller's environment can change what the program does.
  enum class CommandEnvironment { kInherited, kCleared };
  // Runs argv[0] with the argument vector (never through a shell) and waits
  // at most timeoutMs (unit time; < 0 waits without limit). Returns the exit
  // status, or -1 when it could not be run, was killed or timed out (the
  // child is killed then). When output is given it receives the child's
  // standard output.
  virtual int runCommand(const std::vector<std::string>& argv, int timeoutMs,
                         std::string* output = nullptr,
                         CommandEnvironment environment = CommandEnvironment::kInherited) = 0;
  // Starts argv[0] in a child that first closes descriptors 3..255 and does
  // not wait for it. Returns the child's pid or -1.
  virtual pid_t spawnCommand(const std::vector<std::string>& argv) = 0;
  // Sends `signal` to process `pid` only while the system names it `name`
  // (/proc/<pid>/comm), so a stale pid file never makes us signal another
  // program. 0, or -1 with errno set (ESRCH: no process of that name).
  virtual int signalProcess(pid_t pid, const std::string& name, int signal);

  // --- Host and terminal ---------------------------------------------
  // Sets the system's host name; 0, or -1 with errno set. The simulated
  // unit writes it to var/state/hostname instead.
  virtual int setHostName(const std::string& name);
  // The name of the terminal open on `fd` ("/dev/ttyS0"); "" when it is
  // none. The simulated unit answers unit.conf's terminal_name when set.
  virtual std::string terminalName(int fd);
  // The release of the running kernel (uname's release, "2.4.20"); "" with
  // errno set when it cannot be told. The simulated unit answers unit.conf's
  // kernel_release.
  virtual std::string kernelRelease();

  // --- Network interfaces ---------------------------------------------
  virtual bool getInterface(const std::string& name, InterfaceInfo& info) = 0;
  // Writes the settings of `info` named by `settings` (InterfaceSetting
  // bits) and nothing else; false with errno at the first refused one, the
  // ones before it staying in force.
  virtual bool setInterface(const std::string& name, const InterfaceInfo& info,
                            unsigned settings) = 0;
  virtual bool getRoutes(std::vector<RouteEntry>& routes) = 0;
  virtual bool addRoute(const RouteEntry& route) = 0;
  virtual bool deleteRoute(const RouteEntry& route) = 0;

  // --- Datagram sockets -----------------------------------------------
  // IPv4 UDP sockets of the machine, on the unit and in the simulated unit
  // alike (a simulated unit's peers are on loopback); closed with close().
  // The number of protocol `name` ("udp") in the system's protocol list;
  // -1 when it is unknown.
  virtual int protocolNumber(const std::string& name);
  // A new IPv4 datagram socket of `protocol`, closed on exec.
  virtual int datagramSocket(int protocol);
  virtual int bindSocket(int fd, const SocketAddress& local);
  virtual int connectSocket(int fd, const SocketAddress& remote);
  // The address the socket is bound to (getsockname).
  virtual int socketName(int fd, SocketAddress& local);
  // One datagram to `to`, or to the connected peer when `to` is null.
  // Never raises SIGPIPE.
  virtual ssize_t sendDatagram(int fd, const void* data, size_t count, const SocketAddress* to);
  // One datagram, at most `room` bytes of it (the rest is dropped); its
  // sender in `from` when given.
  virtual ssize_t receiveDatagram(int fd, void* data, size_t room, SocketAddress* from);
  // Waits at most `unitMs` (unit time) until `fd` is readable: 1 readable,
  // 0 the time ran out, -1 with errno. Signals do not end the wait early.
  virtual int waitReadable(int fd, uint64_t unitMs);

  // --- Time ----------------------------------------------------------------
  // Monotonic milliseconds in unit time: with time_scale s, one real
  // millisecond is 1/s unit milliseconds, so every wait of the system
  // shrinks together.
  virtual uint64_t nowMs() const = 0;
  virtual void sleepMs(uint64_t unitMs) const = 0;
  // Real duration, in microseconds, of a wait of unitMs.
  virtual uint64_t realMicros(uint64_t unitMs) const = 0;
  virtual double timeScale() const = 0;

  // --- Settings ------------------------------------------------------------
  // A number the software may be tuned with ("tcp_max_connections"), or
  // `fallback` when it is not set. The simulated unit reads unit.conf; on
  // the unit every setting keeps its default.
  virtual long setting(const std::string& key, long fallback) const;

 protected:
  // The whole of /proc/<pid>/<file> of the machine; "" when unreadable.
  static std::string processFile(pid_t pid, const char* file);
};

// Shorthands for the process-wide environment.
inline Env& env() { return Env::instance(); }
inline std::string unitPath(const std::string& p) { return Env::instance().path(p); }

}  // namespace platform
