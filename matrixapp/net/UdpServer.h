// The unit's UDP endpoint (port 9737): takes in datagrams of its own
// cluster (headed by its configuration-ID tag) from other hosts and puts
// the packet after the tag on the receive queue with source port 120.
// Datagrams from this unit's own address or from 127.0.0.1, with a foreign
// tag, or shorter than the tag are dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "matrixapp/net/UdpServerSocket.h"
#include "matrixapp/sync/StoppableThread.h"

class ControllerQueue;

class UdpServer : private StoppableThread {
 public:
  static constexpr uint16_t kUnitUdpPort = 9737;
  static constexpr size_t kDatagramSize = 65535;

  // Binds to `port` (0: an ephemeral port, see port()); the thread is not
  // started. Packets go to `receiveQueue`.
  explicit UdpServer(ControllerQueue& receiveQueue, uint16_t port = kUnitUdpPort);
  // Stops the thread.
  ~UdpServer();
  UdpServer(const UdpServer&) = delete;
  UdpServer& operator=(const UdpServer&) = delete;

  uint16_t port() const;
  // Starting and stopping the server thread; see StoppableThread.
  using StoppableThread::killDaemon;
  using StoppableThread::startDaemon;

  // Handles one received datagram (the server thread's step, open for the
  // tests of the filter): queues its packet or drops it.
  void handleDatagram(uint8_t* datagram, int count, const std::string& sender,
                      const std::string& ownAddress);

 private:
  void run() override;  // the server thread

  ControllerQueue& queue_;
  UdpServerSocket socket_;
  std::vector<uint8_t> buffer_;
};
