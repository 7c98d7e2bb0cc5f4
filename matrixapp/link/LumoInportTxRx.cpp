/*
 * Runs one slave link on its own thread and passes packets to it. startSlaveDaemon() creates the
 * thread on the slave's loop, and cancelSlaveDaemon() asks that loop to stop and joins it. A zero
 * threadId_ stands for no thread, which makes the cancel in the destructor harmless when nothing
 * was started.
 */
#include "matrixapp/link/LumoInportTxRx.h"

#include <cerrno>

#include "matrixapp/base/Debug.h"
#include "matrixapp/sync/SimpleThread.h"

LumoInportTxRx::LumoInportTxRx(int port, ControllerQueue& receiveQueue)
    : port_(port), deviceName_(deviceNameOf(port)), slave_(deviceName_, port, receiveQueue) {}

LumoInportTxRx::~LumoInportTxRx() { cancelSlaveDaemon(); }

std::string LumoInportTxRx::deviceNameOf(int port) {
  if (port < 1 || port > kMaxPorts) return "";
  return "/dev/dlout" + std::to_string(port - 1);
}

void* LumoInportTxRx::runSlave(void* slave) {
  static_cast<BDTPSlave*>(slave)->slaveDaemon();
  return nullptr;
}

pthread_t LumoInportTxRx::startSlaveDaemon() {
  pthread_t id{};
  // Called before the thread exists, so the new thread cannot run ahead of it.
  slave_.allowRun();
  int rc = createThread(&id, &LumoInportTxRx::runSlave, &slave_);
  if (rc == 0) {
    threadId_ = id;
    return id;
  }
  if (Debug::on(CRITICAL_ERRORS)) {
    Diag() << "LumoInportTxRx::startSlaveDaemon() - Thread Creation Error:";
    if (rc == EAGAIN) {
      Diag() << "Not enough system resources to create a"
             << "process for the new thread. \n OR ";
      Diag() << "More than PTHREAD_THREADS_MAX threads"
             << "are already active.";
    } else {
      Diag() << "Unknown Error.";
    }
  }
  return 0;
}

int LumoInportTxRx::cancelSlaveDaemon() {
  if (threadId_ == pthread_t{}) return 0;
  pthread_t id = threadId_;
  // Forgotten before the join, so a second cancel, such as the destructor's, returns 0 and does
  // not join the same thread twice.
  threadId_ = pthread_t{};
  slave_.requestStop();
  return pthread_join(id, nullptr);
}

bool LumoInportTxRx::queueBytes(uint16_t length, const uint8_t* bytes) {
  if (slave_.sendAppPacket(length, bytes)) return true;
  DIAG_IF(CRITICAL_ERRORS) << "LumoInportTxRx:queueBytes() - failed to push onto buffer for tx";
  return false;
}

void LumoInportTxRx::reset() {
  slave_.clearBuffers();
  // Must not be reached while the thread runs: with the id gone, cancelSlaveDaemon() would neither
  // stop nor join it.
  threadId_ = pthread_t{};
}

void LumoInportTxRx::clearTxQueue() { slave_.clearTxQueue(); }
