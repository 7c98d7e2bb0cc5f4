// Delivers the unit's events (packets sent to port 118) to the management
// application from a thread of its own, so a slow or absent peer never
// holds up the dispatch thread. With a cluster node list, events go over
// TCP 9734 to the first node; without one they are broadcast over UDP 9737
// behind the configuration-ID tag.
#pragma once

#include <pthread.h>

#include <cstdint>
#include <memory>

#include "matrixapp/sync/ControllerQueue.h"
#include "matrixapp/sync/MutexObject.h"

class TcpClientSocket;
class UdpClientSocket;

class EventManager {
 public:
  static constexpr int32_t kQueueSize = 500;
  static constexpr size_t kWarnAbove = 50;
  static constexpr uint16_t kTcpPort = 9734;
  static constexpr int kConnectSeconds = 10;

  // The one start-up installed.
  static EventManager& instance();
  // Installs `manager` (null uninstalls) and returns the one before; it
  // stays the caller's and must outlive every use.
  static EventManager* install(EventManager* manager);

  // Builds the event queue only; broadcasts until open() has read the node
  // list.
  EventManager();
  ~EventManager();
  EventManager(const EventManager&) = delete;
  EventManager& operator=(const EventManager&) = delete;

  // Reads the node list from the tables and makes the sockets it needs.
  // Called once, before the first start(), once the tables have loaded.
  void open();
  // Starts the event thread; its id, or 0 when it could not be created.
  pthread_t start();
  // Copies and queues one event; never blocks. False for no bytes, a size
  // of 0 or less, or a full queue.
  bool process(const uint8_t* bytes, int16_t size);
  // The node list changed: the thread re-reads it before the next event.
  void reset();
  void killDaemon(bool join);

  bool isBroadcastMode();

 private:
  static void* eventManagerDaemon(void* self);
  void run();
  bool readNodeList();
  void reReadNodeList();
  void deliver(const uint8_t* bytes, size_t size);
  bool broadcast(const uint8_t* bytes, size_t size);
  bool sendOnTcp(const uint8_t* bytes, size_t size);
  bool connectToManagement();
  void dropConnection();

  bool running_ = false;
  bool broadcastMode_ = true;
  bool connected_ = false;
  pthread_t thread_{};
  ControllerQueue eventQueue_;
  std::unique_ptr<UdpClientSocket> udpSocket_;
  std::unique_ptr<TcpClientSocket> tcpSocket_;
  MutexObject lock_;
  uint32_t destIpAddress_ = 0;  // host order; 0 when there is no node list
};
