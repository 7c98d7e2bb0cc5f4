// A simulated unit for the directory-login programs: a private folder
// (MATRIX_ROOT) in which dirgatec runs and starts whatever
// usr/bin/dirgated links to. At the end the daemon named by the unit's pid
// file is stopped, after checking that it is one.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/TestUnit.h"

struct ProgramResult {
  int status = -1;  // exit status; -1 when killed or timed out
  std::string out;  // standard output
  std::string err;  // standard error
};

class DirgateUnit {
 public:
  DirgateUnit();
  ~DirgateUnit();

  const std::string& folder() const { return unit_->folder(); }
  // A unit path ("/tmp/dirgate.pid") on this machine.
  std::string hostPath(const std::string& unitPath) const { return folder() + unitPath; }
  std::string readFile(const std::string& unitPath) const {
    return unit_->readFile(unitPath.substr(1));
  }

  // Makes usr/bin/dirgated a link to `program`; "" leaves the unit without
  // a daemon program.
  void linkDaemon(const std::string& program);

  // Runs `program` as "./<name>" with `args` from usr/bin, with MATRIX_ROOT
  // and the extra environment entries, for at most `timeoutMs`;
  // `whileRunning` is called with its pid once it runs.
  ProgramResult runProgram(const std::string& program, const std::vector<std::string>& args,
                           const std::vector<std::string>& env = {},
                           const std::function<void(pid_t)>& whileRunning = {},
                           int timeoutMs = 60000);
  // The same for dirgatec.
  ProgramResult runClient(const std::vector<std::string>& args,
                          const std::vector<std::string>& env = {},
                          const std::function<void(pid_t)>& whileRunning = {},
                          int timeoutMs = 60000) {
    return runProgram(DIRGATEC_BIN, args, env, whileRunning, timeoutMs);
  }

  // Stops the daemon named by the pid file when /proc says it is one, and
  // any other daemon started for this unit (a client that found no daemon
  // in time starts another), and waits (bounded) until they are gone.
  void stopDaemon();

 private:
  std::unique_ptr<platform::TestUnit> unit_;
};

// Polls `done` every 10 ms for at most `timeoutMs`.
bool waitFor(const std::function<bool()>& done, int timeoutMs = 10000);
