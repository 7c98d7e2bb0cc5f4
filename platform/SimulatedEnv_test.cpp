// The simulated unit as its users see it: folder, images, paths, faults,
// clock and programs.
#include "platform/SimulatedEnv.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "platform/DeviceRequests.h"
#include "platform/ScaledClock.h"
#include "platform/TestUnit.h"

namespace platform {
namespace {

// An empty text passes as well, because there is no other character to find, so callers check the
// size on its own.
bool allBytesAre(const std::string& text, char value) {
  return text.find_first_not_of(value) == std::string::npos;
}

void writeExecutable(const std::string& file, const std::string& text) {
  // The unnamed stream is closed at the end of this statement, so the whole text is in the file
  // before anyone runs it; Linux refuses to execute a file that is still open for writing.
  std::ofstream(file) << text;
  ::chmod(file.c_str(), 0755);
}

// Writes `bytes` at `offset` of a device the way the EEPROM and flash
// handlers do: open, seek, one write, close.
ssize_t writeAt(const std::string& device, off_t offset, const std::string& bytes) {
  Env& e = env();
  const int fd = e.open(device, O_WRONLY);
  if (fd < 0) return -1;
  // Stays -1 when the seek does not land on `offset`, so a failed seek looks like a failed write
  // to the caller.
  ssize_t done = -1;
  if (e.lseek(fd, offset, SEEK_SET) == offset) done = e.write(fd, bytes.data(), bytes.size());
  // The close may change errno, and the tests check the error of the write, so it is kept across
  // the close.
  const int error = errno;
  e.close(fd);
  errno = error;
  // May be less than bytes.size(): four bytes at offset 2046 of the 2048-byte EEPROM give 2.
  return done;
}

// One open, seek and read, cut to the bytes that came. A failed open, a failed read and the end of
// the device all give "".
std::string readAt(const std::string& device, off_t offset, size_t count) {
  Env& e = env();
  const int fd = e.open(device, O_RDONLY);
  std::string bytes(count, '\0');
  if (fd < 0) return "";
  e.lseek(fd, offset, SEEK_SET);
  const ssize_t n = e.read(fd, &bytes[0], count);
  e.close(fd);
  bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return bytes;
}

// Reads the images straight from the folder, not through the Env, so it sees what building the
// unit left there.
TEST(SimulatedUnit, EmptyFolderBecomesUnitWithBlankImages) {
  TestUnit unit;
  const std::string eeprom = unit.readFile("dev/i2c1a");
  const std::string flash = unit.readFile("dev/fl");
  EXPECT_EQ(eeprom.size(), 2048u);
  EXPECT_TRUE(allBytesAre(eeprom, '\xFF'));
  EXPECT_EQ(flash.size(), 8u * 1024 * 1024);
  EXPECT_TRUE(allBytesAre(flash, '\xFF'));
  // Without settings TestUnit writes no unit.conf itself, so this line shows that building the
  // unit supplied the default text.
  EXPECT_NE(unit.readFile("unit.conf").find("server_ports=16\n"), std::string::npos);
  for (const char* folder :
       {"etc", "tmp", "home/adminupgrade_user", "usr/bin", "var/state", "var/log"}) {
    struct stat st {};
    EXPECT_EQ(::stat(unit.file(folder).c_str(), &st), 0) << folder;
    EXPECT_TRUE(S_ISDIR(st.st_mode)) << folder;
  }
  struct stat fifo {};
  // Asserted, because the mode checked next means nothing after a failed stat.
  ASSERT_EQ(::stat(unit.file("dev/serialToMainApp").c_str(), &fifo), 0);
  EXPECT_TRUE(S_ISFIFO(fifo.st_mode));
}

TEST(SimulatedUnit, ExistingUnitKeepsItsState) {
  TestUnit unit;
  ASSERT_EQ(writeAt("/dev/i2c1a", 1978, "\x01\x02"), 2);
  // Nothing is called on it: building a second unit over the folder must be enough to show that
  // existing images are not blanked again.
  SimulatedEnv again(unit.folder());
  EXPECT_EQ(unit.readFile("dev/i2c1a").substr(1978, 2), "\x01\x02");
}

TEST(SimulatedUnit, PathsResolveUnderTheRootAndNeverLeaveIt) {
  TestUnit unit;
  const std::string& root = unit.folder();
  // Three kinds of link: one that leaves the root, one that stays inside it and one whose target
  // does not exist.
  ASSERT_EQ(::symlink("/etc", unit.file("etc/outside").c_str()), 0);
  ASSERT_EQ(::symlink((root + "/tmp").c_str(), unit.file("etc/inside").c_str()), 0);
  ASSERT_EQ(::symlink("/nonexistent/x", unit.file("etc/dangling").c_str()), 0);
  struct Case {
    const char* unitPath;
    std::string expected;  // "" : refused
  };
  // Doubled and trailing slashes, "." and ".." are folded away, while "..x" and ".y" are ordinary
  // names. Climbing above the root is refused, not stopped at the root: "/etc/../../x" goes up
  // from etc to the root and then once too often. A link that stays inside is kept by its own name
  // in the result; one that leaves or dangles is refused, also as the last part of the path.
  const Case cases[] = {
      {"/etc/SysInfo.txt", root + "/etc/SysInfo.txt"},
      {"/tmp//dirgate.sock", root + "/tmp/dirgate.sock"},
      {"/etc/../tmp/x", root + "/tmp/x"},
      {"/tmp/./x/", root + "/tmp/x"},
      {"/tmp/x/.", root + "/tmp/x"},
      {"/tmp/..x/.y", root + "/tmp/..x/.y"},
      {"/tmp/x/..", root + "/tmp"},
      {"/etc/inside/x", root + "/etc/inside/x"},
      {"/..", ""},
      {"/etc/../../x", ""},
      {"/etc/outside/passwd", ""},
      {"/etc/outside", ""},
      {"/etc/dangling", ""},
  };
  for (const auto& c : cases) {
    // Cleared so that the EACCES of an earlier case cannot pass for this one's.
    errno = 0;
    EXPECT_EQ(unitPath(c.unitPath), c.expected) << c.unitPath;
    if (c.expected.empty()) {
      EXPECT_EQ(errno, EACCES) << c.unitPath;
    }
  }
  // Opening applies the same check as unitPath, so a file of the host behind the link is not
  // reached.
  EXPECT_EQ(env().open("/etc/outside/passwd", O_RDONLY), -1);
  EXPECT_EQ(errno, EACCES);
}

TEST(SimulatedUnit, PlainFilesLiveUnderTheRoot) {
  TestUnit unit;
  Env& e = env();
  const int fd = e.open("/etc/resolv.conf", O_WRONLY | O_CREAT | O_TRUNC);
  ASSERT_GE(fd, 0);
  // The count of 21 includes the newline.
  EXPECT_EQ(e.write(fd, "nameserver 127.0.0.2\n", 21), 21);
  EXPECT_EQ(e.close(fd), 0);
  EXPECT_EQ(unit.readFile("etc/resolv.conf"), "nameserver 127.0.0.2\n");
}

// The names a listing of `folder` gives, "." and ".." left out, sorted.
std::vector<std::string> listedNames(const std::string& folder) {
  std::vector<std::string> names;
  // A folder that cannot be opened gives the same empty list as an empty one; a caller who cares
  // must tell them apart by errno or by expecting names.
  DIR* dir = env().opendir(folder);
  if (dir == nullptr) return names;
  while (const char* entry = env().readdir(dir)) {
    const std::string name = entry;
    if (name != "." && name != "..") names.push_back(name);
  }
  EXPECT_EQ(env().closedir(dir), 0);
  // The order of directory entries is not defined, so they are sorted to be comparable with a
  // fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(SimulatedUnit, FoldersAndFileNamesLiveUnderTheRoot) {
  TestUnit unit;
  Env& e = env();
  EXPECT_EQ(e.currentDirectory(), "/");
  ASSERT_EQ(e.mkdir("/home/adminupgrade_user/new", 0755), 0);
  struct stat info {};
  ASSERT_EQ(::stat(unit.file("home/adminupgrade_user/new").c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  const int fd = e.open("/home/adminupgrade_user/new/a", O_WRONLY | O_CREAT, 0640);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(e.write(fd, "abc", 3), 3);
  // Asked while the file is still open: the three bytes must count at once, not only after the
  // close.
  ASSERT_EQ(e.fstat(fd, info), 0);
  EXPECT_EQ(info.st_size, 3);
  EXPECT_EQ(e.fcntl(fd, F_SETFL, O_NONBLOCK), 0);
  // F_GETFL returns the access mode and other flags as well, so only the one bit is looked at.
  EXPECT_NE(e.fcntl(fd, F_GETFL, 0) & O_NONBLOCK, 0);
  EXPECT_EQ(e.close(fd), 0);
  ASSERT_EQ(e.stat("home/adminupgrade_user/new/a", info), 0);  // relative: from the root
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(e.rename("/home/adminupgrade_user/new/a", "/home/adminupgrade_user/new/b"), 0);
  // Exactly one name: the rename must have taken "a" away, not only made "b".
  EXPECT_EQ(listedNames("/home/adminupgrade_user/new"), std::vector<std::string>{"b"});
  EXPECT_EQ(e.unlink("/home/adminupgrade_user/new/b"), 0);
  EXPECT_EQ(e.rmdir("/home/adminupgrade_user/new"), 0);
  EXPECT_EQ(e.stat("/home/adminupgrade_user/new", info), -1);
  EXPECT_EQ(errno, ENOENT);

  ASSERT_EQ(::symlink("/etc", unit.file("etc/outside").c_str()), 0);
  errno = 0;
  EXPECT_EQ(e.stat("/etc/outside/passwd", info), -1);
  EXPECT_EQ(errno, EACCES);
  EXPECT_EQ(e.opendir("/etc/outside"), nullptr);
  EXPECT_EQ(e.mkdir("/../x", 0755), -1);
  // Here the new name is the one that leads out, so both names of a rename have to be checked.
  EXPECT_EQ(e.rename("/etc/SysInfo.txt", "/etc/outside/x"), -1);
  EXPECT_EQ(errno, EACCES);

  // Skips no call and fails one. opendir counts as an open, so the first attempt gets EMFILE and
  // the listing after it works again.
  unit.faults().add({FaultOp::Open, "/etc", 0, 0, 1, EMFILE});
  EXPECT_EQ(e.opendir("/etc"), nullptr);
  EXPECT_EQ(errno, EMFILE);
  EXPECT_FALSE(listedNames("/etc").empty());
}

TEST(SimulatedUnit, FlushesRenamesAndModesMeetTheirFaults) {
  TestUnit unit;
  Env& e = env();
  const int fd = e.open("/etc/new", O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(e.fchmod(fd, 0644), 0);
  // Giving the file to its present owner needs no privileges, so the call can succeed for an
  // ordinary user.
  EXPECT_EQ(e.fchown(fd, ::geteuid(), ::getegid()), 0);
  struct stat info {};
  ASSERT_EQ(e.fstat(fd, info), 0);
  // The mask drops the file type bits and leaves the permissions; 0644 must have replaced the 0600
  // given at creation.
  EXPECT_EQ(info.st_mode & 07777, 0644u);

  // Good for one flush: the first fsync fails with EIO, the second on the same descriptor
  // succeeds.
  unit.faults().add({FaultOp::Sync, "/etc/new", 0, 0, 1, EIO});
  EXPECT_EQ(e.fsync(fd), -1);
  EXPECT_EQ(errno, EIO);
  EXPECT_EQ(e.fsync(fd), 0);
  EXPECT_EQ(e.close(fd), 0);

  // The rule names the old path. The refused rename must leave nothing at the new name, and the
  // repeat then moves the file.
  unit.faults().add({FaultOp::Rename, "/etc/new", 0, 0, 1, EXDEV});
  EXPECT_EQ(e.rename("/etc/new", "/etc/old"), -1);
  EXPECT_EQ(errno, EXDEV);
  EXPECT_EQ(e.stat("/etc/old", info), -1);
  EXPECT_EQ(e.rename("/etc/new", "/etc/old"), 0);
  EXPECT_EQ(e.stat("/etc/old", info), 0);
}

TEST(SimulatedUnit, SecondProcessSeesEepromBytesTheFirstWrote) {
  TestUnit unit;
  ASSERT_EQ(writeAt("/dev/i2c1a", 1480, "LDAP"), 4);
  // The child hands the bytes it read to the parent through this pipe, since test expectations
  // recorded in the child would be lost with it.
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    // A process of its own on the same unit, as menu is beside matrixapp.
    SimulatedEnv other(unit.folder());
    std::string bytes(4, '\0');
    const int fd = other.open("/dev/i2c1a", O_RDONLY);
    other.lseek(fd, 1480, SEEK_SET);
    const ssize_t n = other.read(fd, &bytes[0], 4);
    // The child leaves by _exit, which runs no destructors; TestUnit's would remove the folder the
    // parent is still using.
    const bool ok = n == 4 && ::write(pipeFds[1], bytes.data(), 4) == 4;
    ::_exit(ok ? 0 : 1);
  }
  ::close(pipeFds[1]);
  char seen[4] = {};
  // The parent has closed its own write end, so if the child ends without writing, this read
  // returns 0 and does not block.
  EXPECT_EQ(::read(pipeFds[0], seen, 4), 4);
  ::close(pipeFds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(std::string(seen, 4), "LDAP");
}

// A closed device's descriptor stays out of reach of other opens and of a
// second close, which would otherwise close another open's descriptor.
TEST(SimulatedUnit, AClosedDevicesDescriptorIsNeitherClosedAgainNorGivenToAFile) {
  TestUnit unit;
  Env& e = env();
  const int device = e.open("/dev/led", O_RDWR);
  ASSERT_GE(device, 0);
  EXPECT_EQ(e.close(device), 0);
  const int file = e.open("/etc/resolv.conf", O_WRONLY | O_CREAT | O_TRUNC);
  ASSERT_GE(file, 0);
  // The kernel hands out the lowest free number, so a number really given back at the close would
  // turn up here.
  EXPECT_NE(file, device);
  errno = 0;
  EXPECT_EQ(e.close(device), -1);
  EXPECT_EQ(errno, EBADF);
  // Shows that the refused second close did not hit the file's descriptor.
  EXPECT_EQ(e.write(file, "x", 1), 1);
  EXPECT_EQ(e.close(file), 0);
  // Only the old descriptor is dead; the device itself opens again.
  const int again = e.open("/dev/led", O_RDWR);
  EXPECT_GE(again, 0);
  EXPECT_EQ(e.close(again), 0);
}

TEST(SimulatedUnit, ImagesKeepTheirSizeAndAccessMode) {
  TestUnit unit;
  Env& e = env();
  // 2048 - 2046 leaves room for "ab"; "cd" is dropped and the image does not grow.
  EXPECT_EQ(writeAt("/dev/i2c1a", 2046, "abcd"), 2);  // cut at the end
  // At the very end not one byte fits, which is an error and not a write of 0 bytes.
  EXPECT_EQ(writeAt("/dev/i2c1a", 2048, "x"), -1);
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_EQ(unit.readFile("dev/i2c1a").size(), 2048u);
  // Eight bytes are asked for and two are left, so the read is short in the same way.
  EXPECT_EQ(readAt("/dev/i2c1a", 2046, 8), "ab");
  // The image file behind the device can be written, so it is the mode of this open that must
  // refuse the write.
  const int fd = e.open("/dev/i2c1a", O_RDONLY);
  EXPECT_EQ(e.write(fd, "x", 1), -1);
  EXPECT_EQ(errno, EBADF);
  e.close(fd);
  // Erasing is writing 0xFF.
  ASSERT_EQ(writeAt("/dev/fl", 0x600000, std::string(4, '\xFF')), 4);
  EXPECT_EQ(readAt("/dev/fl", 0x600000, 4), std::string(4, '\xFF'));
  // The device log gives the offset as eight hex digits and the call's result after the arrow.
  EXPECT_NE(
      unit.readFile("var/log/devices.log").find("/dev/fl write offset=0x00600000 length=4 -> 4"),
      std::string::npos);
}

TEST(SimulatedUnit, InjectedFaultsReachTheCallerAsTheKernelReportsThem) {
  TestUnit unit;
  // Lets two writes pass and then fails without end, since `times` is -1: "a" and "b" are stored,
  // and each later write gets EIO.
  FaultRule powerCut;
  powerCut.op = FaultOp::Write;
  powerCut.path = "/dev/fl";
  powerCut.after = 2;
  powerCut.times = -1;
  powerCut.error = EIO;
  unit.faults().add(powerCut);
  EXPECT_EQ(writeAt("/dev/fl", 0x600000, "a"), 1);
  EXPECT_EQ(writeAt("/dev/fl", 0x600001, "b"), 1);
  // Three tries, to show that the fault does not wear off.
  for (int i = 0; i < 3; ++i) {
    errno = 0;
    EXPECT_EQ(writeAt("/dev/fl", 0x600002, "c"), -1);
    EXPECT_EQ(errno, EIO);
  }
  // The third byte is still 0xFF, so a failed write stores nothing. The read works because the
  // rule is for writes only.
  EXPECT_EQ(readAt("/dev/fl", 0x600000, 3), "ab\xFF");

  // With `after` and `times` left at their defaults, a rule hits the first matching call and no
  // other.
  FaultRule openFails;
  openFails.op = FaultOp::Open;
  openFails.path = "/dev/i2c1a";
  openFails.error = ENOENT;
  unit.faults().add(openFails);
  EXPECT_EQ(env().open("/dev/i2c1a", O_RDONLY), -1);
  EXPECT_EQ(errno, ENOENT);
  const int fd = env().open("/dev/i2c1a", O_RDONLY);  // only the first open failed
  EXPECT_GE(fd, 0);

  // No error is set: `shortLimit` makes the read succeed with at most 3 of the 16 bytes. The next
  // read is full again.
  FaultRule shortRead;
  shortRead.op = FaultOp::Read;
  shortRead.path = "/dev/i2c1a";
  shortRead.shortLimit = 3;
  unit.faults().add(shortRead);
  char bytes[16];
  EXPECT_EQ(env().read(fd, bytes, sizeof bytes), 3);
  EXPECT_EQ(env().read(fd, bytes, sizeof bytes), 16);

  // `request` narrows the rule to one ioctl request of the device. After the single failure the
  // same call gives its normal answer, 1.
  FaultRule ioctlFails;
  ioctlFails.op = FaultOp::Ioctl;
  ioctlFails.path = "/dev/fpga";
  ioctlFails.request = req::kFpgaIsLoaded;
  ioctlFails.error = EBUSY;
  unit.faults().add(ioctlFails);
  const int fpga = env().open("/dev/fpga", O_WRONLY);
  EXPECT_EQ(env().ioctl(fpga, req::kFpgaIsLoaded, nullptr), -1);
  EXPECT_EQ(errno, EBUSY);
  EXPECT_EQ(env().ioctl(fpga, req::kFpgaIsLoaded, nullptr), 1);
  env().close(fpga);
  env().close(fd);
}

// Writes 1 and 2 pass, 3 fails with ENXIO and 4 passes. Each writeAt opens the device anew, so the
// count must run on across opens.
TEST(SimulatedUnit, FailTheNthWriteOnly) {
  TestUnit unit;
  FaultRule third;
  third.op = FaultOp::Write;
  third.path = "/dev/i2c1a";
  third.after = 2;
  third.times = 1;
  third.error = ENXIO;
  unit.faults().add(third);
  EXPECT_EQ(writeAt("/dev/i2c1a", 0, "1"), 1);
  EXPECT_EQ(writeAt("/dev/i2c1a", 1, "2"), 1);
  EXPECT_EQ(writeAt("/dev/i2c1a", 2, "3"), -1);
  EXPECT_EQ(errno, ENXIO);
  EXPECT_EQ(writeAt("/dev/i2c1a", 3, "4"), 1);
}

TEST(SimulatedUnit, TimeScaleShrinksEveryWait) {
  TestUnit unit({{"time_scale", "0.1"}});
  Env& e = env();
  EXPECT_DOUBLE_EQ(e.timeScale(), 0.1);
  // 1000 ms of unit time at scale 0.1 are 100 ms of real time, that is 100000 microseconds.
  EXPECT_EQ(e.realMicros(1000), 100000u);
  // Read before the unit clock and compared after it, so the real interval encloses the unit one.
  const uint64_t realStart = ScaledClock::realNowMicros();
  const uint64_t unitStart = e.nowMs();
  e.sleepMs(500);  // 50 ms of real time
  // Both checks are lower bounds only, because a busy machine may wake the sleeper late.
  EXPECT_GE(e.nowMs() - unitStart, 500u);
  EXPECT_GE(ScaledClock::realNowMicros() - realStart, 50000u);
}

TEST(SimulatedUnit, ASocketWaitLastsItsUnitTime) {
  TestUnit unit({{"time_scale", "0.1"}});
  Env& e = env();
  const int fd = e.datagramSocket(e.protocolNumber("udp"));
  ASSERT_GE(fd, 0);
  ASSERT_EQ(e.bindSocket(fd, {0x7F000001, 0}), 0);
  const uint64_t realStart = ScaledClock::realNowMicros();
  const uint64_t unitStart = e.nowMs();
  // 0 means that the time ran out, as with poll.
  EXPECT_EQ(e.waitReadable(fd, 300), 0);  // 30 ms of real time
  EXPECT_GE(e.nowMs() - unitStart, 300u);
  EXPECT_GE(ScaledClock::realNowMicros() - realStart, 30000u);
  e.close(fd);
}

TEST(SimulatedUnit, RebootThroughTheRunnerIsOnlyLogged) {
  TestUnit unit;
  // The command succeeds without anything being restarted; its trace is the line in commands.log.
  EXPECT_EQ(env().runCommand({"reboot"}, 1000), 0);
  EXPECT_EQ(env().runCommand({"/bin/flash", "-w", "/home/adminupgrade_user/image"}, 1000), 0);
  // The whole file is compared: one line for each command in the order they ran, the arguments
  // joined by spaces.
  EXPECT_EQ(unit.readFile("var/log/commands.log"),
            "reboot\n/bin/flash -w /home/adminupgrade_user/image\n");
}

TEST(SimulatedUnit, StandInExitStatusIsSettable) {
  // The setting with a program's name counts for that program, here 3 for nvdata; the plain one
  // counts for the others, so date and snmpd give 1.
  TestUnit unit({{"command_status_nvdata", "3"}, {"command_status", "1"}});
  EXPECT_EQ(env().runCommand({"nvdata", "setenv", "ipaddr", "127.0.0.2"}, 1000), 3);
  EXPECT_EQ(env().runCommand({"date"}, 1000), 1);
  const pid_t pid = env().spawnCommand({"./usr/bin/snmpd", "-C", "-Lo", "-c", "/etc/snmpd.conf"});
  ASSERT_GT(pid, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(
      unit.readFile("var/log/commands.log").find("./usr/bin/snmpd -C -Lo -c /etc/snmpd.conf\n"),
      std::string::npos);
}

TEST(SimulatedUnit, ProgramsOfTheUnitRunInItsFolderWithItsRoot) {
  TestUnit unit;
  // Prints the working folder, the root passed in the environment and the first argument, then
  // exits with a status that is neither success nor a usual failure.
  writeExecutable(unit.file("bin/where"), "#!/bin/sh\necho \"$PWD $MATRIX_ROOT $1\"\nexit 4\n");
  std::string output;
  // A bare name is looked up in the unit's folders. "a b" must arrive as one argument, so no shell
  // may split it.
  EXPECT_EQ(env().runCommand({"where", "a b"}, 5000, &output), 4);
  EXPECT_EQ(output, unit.folder() + " " + unit.folder() + " a b\n");
  // With exec the sleep takes over the script's process, so killing that one process leaves no
  // sleeper behind.
  writeExecutable(unit.file("bin/slow"), "#!/bin/sh\nexec sleep 5\n");
  EXPECT_EQ(env().runCommand({"/bin/slow"}, 50), -1);  // killed at its time limit
}

TEST(SimulatedUnit, TheCommandLogHidesPasswordArguments) {
  TestUnit unit;
  // The option's name decides: the values of --pass and --searchpass are masked, whereas --passive
  // only begins alike and keeps its value. "a b" is masked whole, including the blank.
  EXPECT_EQ(
      env().runCommand(
          {"/usr/bin/client", "--user=bob", "--pass=a b", "--searchpass=c", "--passive=d"}, 1000),
      0);
  EXPECT_EQ(unit.readFile("var/log/commands.log"),
            "/usr/bin/client --user=bob --pass=**** --searchpass=**** --passive=d\n");
}

// Whether `pid` runs `name` by now (waits, bounded, for its exec).
bool becomes(pid_t pid, const std::string& name) {
  // The kernel keeps the name of the running program here and changes it at exec. It holds at most
  // 15 characters, so a longer `name` would never match.
  const std::string comm = "/proc/" + std::to_string(pid) + "/comm";
  // At most 1000 waits of 10 ms, about 10 seconds.
  for (int i = 0; i < 1000; ++i) {
    std::string now;
    // When the process is gone the stream does not open and `now` stays empty, which matches no
    // real name.
    std::getline(std::ifstream(comm), now);
    if (now == name) return true;
    ::usleep(10000);
  }
  return false;
}

// Whether `pid` has ended (reaped here when it is our child).
bool ended(pid_t pid) {
  // At most 500 waits of 10 ms, about 5 seconds.
  for (int i = 0; i < 500; ++i) {
    // For a process that is not our child waitpid gives -1, so the answer after the full wait is
    // false.
    if (::waitpid(pid, nullptr, WNOHANG) == pid) return true;
    ::usleep(10000);
  }
  return false;
}

TEST(SimulatedUnit, OnlyItsOwnProcessOfTheNameIsSignalled) {
  TestUnit unit;
  // exec turns the script into sleep, so this process and the stranger have the same name and
  // differ only in who started them.
  writeExecutable(unit.file("bin/napper"), "#!/bin/sh\nexec sleep 30\n");
  const pid_t mine = env().spawnCommand({"/bin/napper"});
  ASSERT_GT(mine, 0);
  const pid_t stranger = ::fork();  // the same program, not run for this unit
  if (stranger == 0) {
    ::execlp("sleep", "sleep", "30", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ASSERT_GT(stranger, 0);
  // Both must have reached their exec first; before that they still carry another name and the
  // refusals below would prove nothing.
  ASSERT_TRUE(becomes(mine, "sleep"));
  ASSERT_TRUE(becomes(stranger, "sleep"));
  // The name is right but the process does not belong to the unit, so it is reported as not
  // existing.
  EXPECT_EQ(env().signalProcess(stranger, "sleep", SIGTERM), -1);
  EXPECT_EQ(errno, ESRCH);
  // The reverse case: the unit's own process, asked for under a name it does not have.
  EXPECT_EQ(env().signalProcess(mine, "dirgated", SIGTERM), -1);
  EXPECT_EQ(env().signalProcess(1, "init", SIGTERM), -1);
  EXPECT_EQ(env().signalProcess(mine, "sleep", SIGTERM), 0);
  // Also reaps the child, as does the wait for the stranger, so the test leaves no zombies.
  EXPECT_TRUE(ended(mine));
  ::kill(stranger, SIGKILL);
  EXPECT_TRUE(ended(stranger));
}

TEST(SimulatedUnit, TarAndMvStayInsideTheRoot) {
  TestUnit unit;
  std::ofstream(unit.file("tmp/a")) << "payload";
  // The arguments are unit paths; the real mv must be given their places under the root.
  EXPECT_EQ(env().runCommand({"mv", "/tmp/a", "/home/adminupgrade_user/b"}, 5000), 0);
  EXPECT_EQ(unit.readFile("home/adminupgrade_user/b"), "payload");
  // The folder after -C is a unit path too, while "b" is relative to that folder and not to the
  // root.
  EXPECT_EQ(
      env().runCommand({"tar", "-cf", "/tmp/b.tar", "-C", "/home/adminupgrade_user", "b"}, 5000),
      0);
  EXPECT_FALSE(unit.readFile("tmp/b.tar").empty());
  // -1 with EACCES means the command was refused, unlike a failure of mv itself, which would show
  // as its exit status.
  EXPECT_EQ(env().runCommand({"mv", "/tmp/b.tar", "/../b.tar"}, 5000), -1);
  EXPECT_EQ(errno, EACCES);
  // A relative path counts from the unit's root, so its leading ".." already climbs out.
  EXPECT_EQ(env().runCommand({"mv", "../x", "/tmp/y"}, 5000), -1);
  ASSERT_EQ(::symlink("/etc", unit.file("tmp/out").c_str()), 0);
  // The path leads out through the link. The file does not exist, but mv would report that with a
  // positive status, so -1 tells the refusal apart.
  EXPECT_EQ(env().runCommand({"mv", "tmp/out/no-such-file", "/tmp/y"}, 5000), -1);
  // This option makes tar feed the archive's members to a program, which could act outside the
  // root, so it is refused although the archive path is fine.
  EXPECT_EQ(env().runCommand({"tar", "-xf", "/tmp/b.tar", "--to-command=sh"}, 5000), -1);
}

TEST(SimulatedUnit, UnknownRequestIsRefusedAndLogged) {
  TestUnit unit;
  for (const char* device :
       {"/dev/ms", "/dev/di", "/dev/led", "/dev/fpga", "/dev/zor", "/dev/fl", "/dev/i2c1a"}) {
    const int fd = env().open(device, O_RDWR);
    // Each device must open first, so that the failure below belongs to the request and not to the
    // open.
    ASSERT_GE(fd, 0) << device;
    errno = 0;
    EXPECT_EQ(env().ioctl(fd, 0x12345678, nullptr), -1) << device;
    EXPECT_EQ(errno, EINVAL) << device;
    env().close(fd);
    // The log names the device, the request in hex and the error, so a request nobody handles can
    // be found there.
    EXPECT_NE(unit.readFile("var/log/devices.log")
                  .find(std::string(device) + " unknown request 0x12345678 -> -1 EINVAL"),
              std::string::npos)
        << device;
  }
}

TEST(SimulatedUnit, HostNameAndTerminalNameStayWithTheUnit) {
  TestUnit unit;
  ASSERT_EQ(env().setHostName("10.1.2.3"), 0);
  EXPECT_EQ(unit.readFile("var/state/hostname"), "10.1.2.3\n");
  // -1 is no open descriptor, so the name cannot come from a terminal of the host; without a
  // setting it is empty.
  EXPECT_EQ(env().terminalName(-1), "");
  // Set while the unit is running: the next call must already see it, without a new unit being
  // built.
  unit.env().config().set("terminal_name", "/dev/ttyp0");
  EXPECT_EQ(env().terminalName(-1), "/dev/ttyp0");
}

TEST(SimulatedUnit, KernelReleaseComesFromUnitConf) {
  TestUnit unit;
  // The default unit.conf has no kernel_release line, so this is the answer given without one.
  EXPECT_EQ(env().kernelRelease(), "2.4.20");
  unit.env().config().set("kernel_release", "2.6.33-rc1");
  EXPECT_EQ(env().kernelRelease(), "2.6.33-rc1");
}

TEST(SimulatedUnit, NvdataStandInKeepsTheBootEnvironment) {
  TestUnit unit;
  const auto nvdata = [](std::vector<std::string> args) {
    // Takes its own copy of the arguments and puts the program in front, so each call below lists
    // only what nvdata gets.
    args.insert(args.begin(), "/usr/sbin/nvdata");
    return env().runCommand(args, 1000);
  };
  EXPECT_EQ(nvdata({"setenv", "ipaddr", "10.0.0.5"}), 0);
  EXPECT_EQ(nvdata({"setenv", "gatewayip", "10.0.0.1"}), 0);
  EXPECT_EQ(nvdata({"setenv", "ipaddr", "10.0.0.6"}), 0);  // replaced in place of the old line
  EXPECT_EQ(nvdata({"setenv", "note", "a b; c"}), 0);
  // The two settings of ipaddr leave one line, with the later value. Values are stored as they
  // are, so "a b; c" has no quotes here.
  EXPECT_EQ(unit.readFile("var/state/bootenv"),
            "gatewayip=10.0.0.1\nipaddr=10.0.0.6\nnote=a b; c\n");
  EXPECT_EQ(nvdata({"setenv", "gatewayip"}), 0);  // no value clears the name
  EXPECT_EQ(nvdata({"setenv", "ip"}), 0);         // a prefix of another name clears nothing
  // Stored as "a=b=c" it would read back as name "a" with value "b=c".
  EXPECT_EQ(nvdata({"setenv", "a=b", "c"}), 0);   // would not read back: not kept
  EXPECT_EQ(nvdata({"printenv"}), 0);
  EXPECT_EQ(unit.readFile("var/state/bootenv"), "ipaddr=10.0.0.6\nnote=a b; c\n");

  unit.env().config().set("command_status_nvdata", "1");  // a failing run stores nothing
  EXPECT_EQ(nvdata({"setenv", "ipaddr", "10.0.0.7"}), 1);
  EXPECT_EQ(unit.readFile("var/state/bootenv"), "ipaddr=10.0.0.6\nnote=a b; c\n");
  // Each run is logged, also those that changed nothing or failed. Unlike in the stored file, an
  // argument with blanks or ";" is quoted, so its limits can be seen.
  EXPECT_EQ(unit.readFile("var/log/commands.log"),
            "/usr/sbin/nvdata setenv ipaddr 10.0.0.5\n/usr/sbin/nvdata setenv gatewayip 10.0.0.1\n"
            "/usr/sbin/nvdata setenv ipaddr 10.0.0.6\n/usr/sbin/nvdata setenv note 'a b; c'\n"
            "/usr/sbin/nvdata setenv gatewayip\n/usr/sbin/nvdata setenv ip\n"
            "/usr/sbin/nvdata setenv a=b c\n/usr/sbin/nvdata printenv\n"
            "/usr/sbin/nvdata setenv ipaddr 10.0.0.7\n");
}

TEST(SimulatedUnit, ACommandWithAClearedEnvironmentGetsOnlyTheUnitsRootAndPath) {
  TestUnit unit;
  // In the shell ${NAME-unset} gives "unset" only when the variable does not exist, so an empty
  // one would look different.
  writeExecutable(unit.file("bin/show"),
                  "#!/bin/sh\necho \"${SIMULATED_ENV_TEST_MARK-unset}|$MATRIX_ROOT|$PATH\"\n");
  // Set in this process, so a command that inherits the environment sees it.
  ASSERT_EQ(::setenv("SIMULATED_ENV_TEST_MARK", "x", 1), 0);
  std::string inherited, cleared;
  EXPECT_EQ(env().runCommand({"show"}, 5000, &inherited), 0);
  EXPECT_EQ(env().runCommand({"show"}, 5000, &cleared, Env::CommandEnvironment::kCleared), 0);
  ::unsetenv("SIMULATED_ENV_TEST_MARK");
  // Only the mark is compared, because the rest may depend on the environment the test was started
  // in.
  EXPECT_EQ(inherited.substr(0, 2), "x|");
  // The mark is gone, while the root and a fixed PATH are there. The program was still found in
  // the unit's bin.
  EXPECT_EQ(cleared, "unset|" + unit.folder() + "|/usr/sbin:/usr/bin:/sbin:/bin\n");
}

}  // namespace
}  // namespace platform
