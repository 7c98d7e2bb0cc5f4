// Test fixture: a simulated unit in a private temporary folder, installed as
// the process-wide Env for the fixture's lifetime, removed afterwards.
//
//   platform::TestUnit unit({{"server_ports", "32"}, {"time_scale", "0.1"}});
//   int fd = platform::env().open("/dev/fl", O_RDWR);    // the unit's flash
//   unit.faults().add({platform::FaultOp::Write, "/dev/fl", 0, 5, -1, EIO});
//   platform::LinkPeer pod = unit.plug("/dev/dlin3");  // server port 132
//   EXPECT_EQ(unit.readFile("var/state/crosspoint"), ...);
//
// One TestUnit at a time per process (it owns the process-wide Env).
#pragma once

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "platform/FaultInjector.h"
#include "platform/LinkPeer.h"
#include "platform/SimulatedEnv.h"

namespace platform {

class TestUnit {
 public:
  struct Setting {
    std::string key;
    std::string value;
  };
  // `settings` are written into unit.conf before the unit is built.
  explicit TestUnit(std::initializer_list<Setting> settings = {});
  ~TestUnit();
  TestUnit(const TestUnit&) = delete;
  TestUnit& operator=(const TestUnit&) = delete;

  SimulatedEnv& env() { return *env_; }
  FaultInjector& faults() { return env_->faults(); }
  // The unit's folder on this machine.
  const std::string& folder() const { return folder_; }
  // `relative` ("var/state/leds") on this machine.
  std::string file(const std::string& relative) const { return folder_ + "/" + relative; }
  // The whole file, "" when it cannot be read.
  std::string readFile(const std::string& relative) const;

  // Plugs a peer into a link ("/dev/dlout0"); starts the links first.
  LinkPeer plug(const std::string& device);

  // Whether pthread_cancel works here: it aborts the process under
  // qemu-user (the PowerPC test run), so tests of cancellation skip there.
  // Probed once in a child process; make the first call while the process
  // has one thread (e.g. from a namespace-scope initializer).
  static bool threadCancellationWorks();

  // Removes a folder tree (used for the fixture's own folder).
  static void removeTree(const std::string& folder);

 private:
  std::string folder_;
  SimulatedEnv* env_ = nullptr;
};

}  // namespace platform
