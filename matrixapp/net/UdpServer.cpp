/*
 * Receives datagrams on a thread of its own and filters them into the receive queue. run waits on
 * the stop descriptor and the socket together, then hands each datagram to handleDatagram, which
 * checks the sender first and the tag second, and only then strips the tag and queues the packet.
 */
#include "matrixapp/net/UdpServer.h"

#include <poll.h>

#include <cerrno>
#include <memory>

#include "matrixapp/base/Debug.h"
#include "matrixapp/base/PortNumbers.h"
#include "matrixapp/db/ConfigId.h"
#include "matrixapp/db/ConfigIdFilter.h"
#include "matrixapp/sync/ControllerQueue.h"

UdpServer::UdpServer(ControllerQueue& receiveQueue, uint16_t port)
    : StoppableThread("UdpServer"), queue_(receiveQueue), socket_(port), buffer_(kDatagramSize) {}

// The thread uses this class's members, so it has to end before they are destroyed.
UdpServer::~UdpServer() { killDaemon(); }

// Asks the socket, because with port 0 the system picks the number.
uint16_t UdpServer::port() const {
  uint16_t bound = 0;
  socket_.getLocalPort(bound);
  return bound;
}

void UdpServer::run() {
  // Read once per thread start; a later address change is not seen by the filter until the thread
  // is restarted.
  const std::string ownAddress = socket_.getLocalAddress();
  if (Debug::on(ETHERNET)) {
    Diag() << "UdpServer::udpServerDaemon - Starting UDP server daemon";
    Diag() << "UdpServer::udpServerDaemon - Local IP address is:" << ownAddress;
  }
  pollfd watched[2] = {{stopFd(), POLLIN, 0}, {socket_.fd(), POLLIN, 0}};
  for (;;) {
    if (::poll(watched, 2, -1) < 0) {
      if (errno != EINTR) Socket::logError("UdpServer::udpServerDaemon");
      continue;
    }
    // The stop descriptor is checked first, so a stop wins over a datagram that is ready at the
    // same time.
    if (watched[0].revents) return;
    std::string sender;
    uint16_t senderPort = 0;
    int count = socket_.receive(buffer_.data(), buffer_.size(), sender, senderPort);
    if (count > 0) handleDatagram(buffer_.data(), count, sender, ownAddress);
  }
}

void UdpServer::handleDatagram(uint8_t* datagram, int count, const std::string& sender,
                               const std::string& ownAddress) {
  // The empty check keeps an unknown own address from matching an empty sender.
  if (sender == "127.0.0.1" || (!ownAddress.empty() && sender == ownAddress)) {
    DIAG_IF(ETHERNET2)
        << "UdpServer::udpServerDaemon - Received bytes sent by myself. Ignoring them!";
    return;
  }
  ConfigIdFilter& filter = ConfigIdFilter::instance();
  if (!filter.matchesConfigId(datagram, static_cast<size_t>(count))) {
    DIAG_IF(ETHERNET2)
        << "UdpServer::udpServerDaemon - Ignoring Packet destined for another Configuration:";
    return;
  }
  DIAG_IF(ETHERNET) << "UdpServer::udpServerDaemon() - Recieved Udp Packet from: " << sender;
  hexDumpPackets(ETHERNET2, "UdpServer::udpServerDaemon()", datagram, static_cast<size_t>(count),
                 ConfigId::kSize);
  // removeConfigId updates packetSize: a 29-byte datagram leaves a 21-byte packet.
  int32_t packetSize = count;
  filter.removeConfigId(packetSize, datagram);
  auto message = std::make_unique<QueuedMessage>(datagram, packetSize, kUdpPort);
  // A packet the queue refuses is dropped, and the thread carries on with the next datagram.
  if (!queue_.put(std::move(message)))
    DIAG_IF(CRITICAL_ERRORS) << "UdpServerZor::serverListen() -  Failed To Queue UDP Bytes";
}
