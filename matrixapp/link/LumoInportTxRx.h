// Lumo in the name: the serial data links; Inport: a user-station port.
// One user-station port: its slave on "/dev/dlout<port-1>" and the thread
// that runs it. Packets for the station are queued here and leave as the
// answers to its next polls, oldest first.
#pragma once

#include <pthread.h>

#include <string>

#include "matrixapp/link/BDTPSlave.h"

class ControllerQueue;

class LumoInportTxRx {
 public:
  static constexpr int kMaxPorts = 16;

  // `port` 1..16; `receiveQueue` takes the station's packets and must
  // outlive this object.
  LumoInportTxRx(int port, ControllerQueue& receiveQueue);
  // Stops a thread still running first.
  ~LumoInportTxRx();
  LumoInportTxRx(const LumoInportTxRx&) = delete;
  LumoInportTxRx& operator=(const LumoInportTxRx&) = delete;

  // Starts the port's thread. Returns its id, 0 (traced) on failure.
  pthread_t startSlaveDaemon();
  // Stops the port's thread and joins it; it ends within one read time-out
  // and closes the device on its way out. Returns 0, or the error of the
  // join (0 when none ran). Threads stopped this way need no
  // pthread_cancel, which not every platform supports.
  int cancelSlaveDaemon();
  // Queues a copy of a packet for the station. False (traced) when the
  // queue is full or the packet does not fit in one frame.
  bool queueBytes(uint16_t length, const uint8_t* bytes);
  // Clears the slave's buffers and forgets the thread (links are reset
  // before their threads start).
  void reset();
  // Drops the packets waiting for a station that is gone.
  void clearTxQueue();

  int port() const { return port_; }
  const std::string& deviceName() const { return deviceName_; }
  pthread_t threadId() const { return threadId_; }

  // "/dev/dlout0" for port 1 ... "/dev/dlout15" for port 16; "" otherwise.
  static std::string deviceNameOf(int port);

 private:
  static void* runSlave(void* slave);

  const int port_;
  const std::string deviceName_;
  BDTPSlave slave_;
  pthread_t threadId_{};
};
