// Re-reads the debug switches from the EEPROM when the process receives
// SIGUSR1. A signal handler may not take locks, allocate or touch the
// EEPROM, so the handler only posts a semaphore (async-signal-safe) and the
// reloader's own thread does the work (ZorApp::initDebugSwitches).
//
// main builds one before ZorApp::init, which starts it; tests install their
// own. Use: start() once, then install a handler that calls
// signalReceived().
#pragma once

#include <semaphore.h>

#include <atomic>
#include <thread>

class DebugSwitchReloader {
 public:
  // The reloader main() installed.
  static DebugSwitchReloader& instance();
  static DebugSwitchReloader* install(DebugSwitchReloader* reloader);

  // Builds it idle: no thread until start().
  DebugSwitchReloader();
  // Stops the thread if it runs.
  ~DebugSwitchReloader();
  DebugSwitchReloader(const DebugSwitchReloader&) = delete;
  DebugSwitchReloader& operator=(const DebugSwitchReloader&) = delete;

  // Starts the reloading thread; true when it runs (also when it already did).
  bool start();
  // Ends and joins the thread; signals received afterwards are ignored.
  void stop();

  // Async-signal-safe: the signal handler's whole part. Wakes the thread,
  // which reports the signal and re-reads the switches.
  static void signalReceived(int signalNumber);

 private:
  void run();

  sem_t wake_;
  bool running_ = false;  // start() and stop() come from one thread
  std::atomic<bool> stopping_{false};
  std::atomic<int> lastSignal_{0};
  std::thread thread_;
};
