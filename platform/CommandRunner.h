// Runs programs with fork and exec and an argument vector, never through a
// shell. Used by both environments; the simulated unit decides beforehand
// which program file runs (or runs a stand-in).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct CommandSpec {
  std::string program;            // file to run; a name without '/' is looked up in PATH
  std::vector<std::string> argv;  // argv[0] included
  std::string workDir;            // "" keeps the current folder
  std::vector<std::string>
      setEnv;                     // "NAME=value" entries added to (or replacing in) the environment
  bool clearEnvironment = false;  // the child gets setEnv alone, nothing of ours
};

class CommandRunner {
 public:
  // Runs and waits at most timeoutMicros (real time; < 0 waits without
  // limit). Returns the exit status, or -1 when the program could not be
  // started, was killed by a signal or timed out (it is killed then). The
  // child's standard output goes to *output when given. The child keeps no
  // descriptor above 2.
  static int run(const CommandSpec& spec, int64_t timeoutMicros, std::string* output);
  // Starts the program and returns its pid (or -1) without waiting; the
  // caller reaps it. The child keeps no descriptor above 2.
  static pid_t spawn(const CommandSpec& spec);
  // A child that exits at once with `status`; for stand-ins that must have a
  // pid.
  static pid_t spawnExit(int status);

  // Gives the child nothing of our environment: only setEnv and a fixed
  // PATH of the system's own folders.
  static void clearEnvironment(CommandSpec& spec);

  // "a b 'c d'": an argument vector as one printable line, for the command
  // log; the values of password options ("--pass=", "--searchpass=") show
  // as "****".
  static std::string describe(const std::vector<std::string>& argv);
};

}  // namespace platform
