// One private slapd for tests: its own configuration, data and pid file in a
// folder, loopback listeners, run in the foreground as our child and
// stopped by that child's pid only. Never touches a system slapd.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// Runs a program (argument vector, no shell) with its output appended to
// `logPath`, waiting at most `timeoutMs`. Returns its exit status, or -1.
int runTestProgram(const std::vector<std::string>& argv, const std::string& logPath,
                   int timeoutMs = 20000);

// A loopback TCP port that is free right now.
int pickFreePort();

// A loopback port bound to `fd` without listening, so connections to it are
// refused for as long as `fd` stays open. -1 on failure.
int bindRefusingPort(int& fd);
// A loopback port that accepts connections into its queue but never
// answers, for as long as `fd` stays open. -1 on failure.
int bindSilentPort(int& fd);

class SlapdServer {
 public:
  // `folder` holds slapd.conf and receives the data, pid file and log.
  explicit SlapdServer(std::string folder);
  ~SlapdServer();
  SlapdServer(const SlapdServer&) = delete;
  SlapdServer& operator=(const SlapdServer&) = delete;

  const std::string& folder() const { return folder_; }
  std::string configPath() const { return folder_ + "/slapd.conf"; }
  std::string pidPath() const { return folder_ + "/slapd.pid"; }

  // Loads `ldif` into a fresh database with slapadd.
  bool load(const std::string& ldif);
  // Starts slapd on the listener URLs and waits until `readyPort` accepts
  // connections. False when it exits or does not come up in time.
  bool start(const std::vector<std::string>& listenUrls, int readyPort);
  // Stops the server started here and reaps it.
  void stop();

 private:
  std::string folder_;
  pid_t pid_ = -1;
};
