// A server thread that ends on request instead of being cancelled: run()
// polls stopFd() beside the descriptors it serves and returns once it is
// readable. startDaemon and killDaemon may be called again and again (the
// communications controller stops and restarts single threads).
#pragma once

#include <pthread.h>

#include <string>

#include "matrixapp/sync/SimpleThread.h"
#include "matrixapp/sync/StopSignal.h"

class StoppableThread : public SimpleThread {
 public:
  // `name` heads the thread's diagnostics ("TcpServer").
  explicit StoppableThread(std::string name) : name_(std::move(name)) {}

  // Starts run() on a new thread (does nothing while it runs). Returns the
  // thread's id, 0 when no thread could ever be created.
  pthread_t startDaemon();
  // Asks run() to end and waits for it. Subclasses call it first thing in
  // their destructor.
  void killDaemon();

 protected:
  int stopFd() const { return stop_.fd(); }

 private:
  const std::string name_;
  StopSignal stop_;
};
