/*
 * Moves queued events to their destination on one daemon thread. process() appends to the queue
 * and run() takes entries off in order, passing events to deliver(), which picks UDP broadcast or
 * TCP by `broadcastMode_`. A null entry is the signal to read the node list again, which may
 * change that choice. `lock_` guards the mode, the address and the sockets; process() works
 * without it. An event that cannot be sent is dropped, not queued again.
 */
#include "matrixapp/comms/EventManager.h"

#include <arpa/inet.h>

#include <vector>

#include "matrixapp/base/Debug.h"
#include "matrixapp/base/Installed.h"
#include "matrixapp/base/QueuedMessage.h"
#include "matrixapp/db/ConfigIdFilter.h"
#include "matrixapp/db/NodeInfo.h"
#include "matrixapp/db/PersistDB.h"
#include "matrixapp/net/TcpClientSocket.h"
#include "matrixapp/net/UdpClientSocket.h"
#include "matrixapp/sync/SimpleThread.h"

namespace {

// A datagram carries a 16-bit length, the tag included.
constexpr size_t kMaxBroadcastEvent = UINT16_MAX - ConfigId::kSize;

// Serves the traces alone: an event too short to hold byte 3 shows as 0, one starting 60 60 12 91
// as 91.
uint8_t commandOf(const uint8_t* bytes, size_t size) { return size > 3 ? bytes[3] : 0; }

}  // namespace

EventManager& EventManager::instance() { return Installed<EventManager>::getOrDie("EventManager"); }

EventManager* EventManager::install(EventManager* manager) {
  return Installed<EventManager>::exchange(manager);
}

EventManager::EventManager() : eventQueue_(kQueueSize) {}

void EventManager::open() {
  ScopedLock hold(lock_);
  broadcastMode_ = !readNodeList();
  tcpSocket_ = std::make_unique<TcpClientSocket>();
  if (broadcastMode_) udpSocket_ = std::make_unique<UdpClientSocket>();
}

EventManager::~EventManager() {
  if (running_) killDaemon(true);
  eventQueue_.shutdown();  // events still queued are freed with the queue
}

pthread_t EventManager::start() {
  if (pthread_create(&thread_, nullptr, &EventManager::eventManagerDaemon, this) != 0) {
    DIAG_IF(CRITICAL_ERRORS) << "EventManager::start";
    return pthread_t{};
  }
  // Set only once the thread exists, because killDaemon() relies on it before cancelling
  // `thread_`.
  running_ = true;
  return thread_;
}

bool EventManager::process(const uint8_t* bytes, int16_t size) {
  if (!bytes || size <= 0) return false;
  size_t queued = eventQueue_.size();
  // Depths 51 to 499 are traced but still accepted; at 500 the event is refused.
  if (queued > kWarnAbove)
    DIAG_IF(CRITICAL_ERRORS) << "EventManager::process - eventQueue->size() :" << std::hex
                             << queued;
  if (queued >= static_cast<size_t>(kQueueSize)) {
    DIAG_IF(CRITICAL_ERRORS) << "EventManager::process - Event Queue full. Could not process event";
    return false;
  }
  return eventQueue_.put(std::make_unique<QueuedMessage>(bytes, size, 0));
}

// The null waits its turn in the queue: events queued earlier still go to the old destination,
// later ones follow the new list.
void EventManager::reset() {
  DIAG_IF(EVENTS) << "EventManager::reset()";
  eventQueue_.put(nullptr);  // the daemon re-reads the node list when it takes it
}

void EventManager::killDaemon(bool join) {
  if (!running_) return;
  // Cancelling is only a request that takes effect at a cancellation point, so a caller that needs
  // the thread gone must pass `join`.
  if (pthread_cancel(thread_) != 0) {
    DIAG_IF(CRITICAL_ERRORS)
        << "EventManger::killDaemon - Failed to cancel Event Manager daemon thread";
    return;
  }
  DIAG_IF(EVENTS) << "EventManager::killDaemon - pthread_cancel successful";
  if (join) {
    if (pthread_join(thread_, nullptr) != 0) {
      DIAG_IF(CRITICAL_ERRORS) << "EventManger::killDaemon - pthread_join failed";
    } else {
      DIAG_IF(EVENTS) << "EventManger::killDaemon - pthread_join successful";
    }
  }
  running_ = false;
}

bool EventManager::isBroadcastMode() {
  ScopedLock hold(lock_);
  return broadcastMode_;
}

// The caller holds `lock_`. Without a node the address becomes 0, so a list that appears later
// counts as a changed address.
bool EventManager::readNodeList() {
  PersistDB& db = PersistDB::instance();
  if (db.getNodeCount() == 0) {
    destIpAddress_ = 0;
    return false;
  }
  std::vector<NodeInfo> nodes;
  db.getNodes(nodes);
  DIAG_IF(EVENTS) << "EventManager::readNodeList()- Found NodeList, Size:" << std::hex
                  << nodes.size();
  // Count and list come from separate calls, so the list is checked as well.
  if (nodes.empty()) {
    destIpAddress_ = 0;
    return false;
  }
  destIpAddress_ = nodes.front().address;
  DIAG_IF(EVENTS) << "EventManager::readNodeList() - IpAddress of Torvik:" << std::hex
                  << destIpAddress_;
  return true;
}

void EventManager::reReadNodeList() {
  ScopedLock hold(lock_);
  // Tells a moved destination from an unchanged one: going from 0 to 0x7F000001 replaces the
  // socket, while the same first node keeps its open connection.
  uint32_t oldAddress = destIpAddress_;
  bool haveList = readNodeList();
  if (!haveList) {
    dropConnection();
    if (!udpSocket_) udpSocket_ = std::make_unique<UdpClientSocket>();
  } else if (destIpAddress_ != oldAddress) {
    dropConnection();
  }
  broadcastMode_ = !haveList;
}

void* EventManager::eventManagerDaemon(void* self) {
  UnwoundStackCleaner cleaner;
  static_cast<EventManager*>(self)->run();
  return nullptr;
}

void EventManager::run() {
  DIAG_IF(EVENTS) << "EventManager::eventManagerDaemon() - Starting daemon";
  for (;;) {
    pthread_testcancel();
    std::unique_ptr<QueuedMessage> message = eventQueue_.get();
    if (!message) {
      reReadNodeList();
      continue;
    }
    deliver(message->bytes.get(), static_cast<size_t>(message->size));
  }
}

void EventManager::deliver(const uint8_t* bytes, size_t size) {
  // Held for the whole send, connecting included, so isBroadcastMode() may have to wait for a slow
  // peer.
  ScopedLock hold(lock_);
  const uint8_t command = commandOf(bytes, size);
  if (broadcastMode_) {
    broadcast(bytes, size);
    DIAG_IF(EVENTS) << "EventManager::eventManagerDaemon - Broadcast event:" << std::hex
                    << unsigned{command};
    DIAG_IF(PAXON_LEVEL1) << "Bx event packet: " << std::hex << unsigned{command};
  } else if (sendOnTcp(bytes, size)) {
    DIAG_IF(EVENTS) << "EventManager::eventManagerDaemon - Sent event:" << std::hex
                    << unsigned{command};
    DIAG_IF(PAXON_LEVEL1) << "Tx event packet: " << std::hex << unsigned{command};
  }
}

bool EventManager::broadcast(const uint8_t* bytes, size_t size) {
  if (size > kMaxBroadcastEvent) {
    DIAG_IF(CRITICAL_ERRORS) << "EventManager::broadcast - Event too long to broadcast: " << size;
    return false;
  }
  std::vector<uint8_t> datagram(size + ConfigId::kSize, 0);
  // Goes in as the event's length and comes back with the tag added: a 21-byte event leaves as 29
  // bytes.
  uint16_t count = static_cast<uint16_t>(size);
  if (!ConfigIdFilter::instance().addConfigId(count, bytes, datagram.data())) return false;
  if (!udpSocket_) udpSocket_ = std::make_unique<UdpClientSocket>();
  return udpSocket_->broadcast(datagram.data(), count) > 0;
}

void EventManager::dropConnection() {
  tcpSocket_ = std::make_unique<TcpClientSocket>();
  connected_ = false;
}

bool EventManager::connectToManagement() {
  // The address is kept in host order, so 0x7F000001 must be converted to reach 127.0.0.1.
  connected_ = tcpSocket_->connectNonBlocking(htonl(destIpAddress_), kTcpPort, kConnectSeconds);
  if (!connected_) {
    DIAG_IF(EVENTS) << "EventManager::sendOnTcp - Could not connect to destIpAddress:" << std::hex
                    << destIpAddress_;
    dropConnection();
  }
  return connected_;
}

bool EventManager::sendOnTcp(const uint8_t* bytes, size_t size) {
  if (connected_ && !tcpSocket_->isConnected()) {
    DIAG_IF(EVENTS) << "EventManager::sendOnTcp - Connection has been reset:" << std::hex
                    << destIpAddress_;
    dropConnection();
  }
  if (!connected_ && !connectToManagement()) return false;
  // Anything short of the full size counts as a failure. The one retry uses a new connection and
  // sends the event again from its first byte, rather than continuing a partly sent one.
  if (tcpSocket_->send(bytes, size) == static_cast<int>(size)) return true;
  dropConnection();
  if (!connectToManagement()) return false;
  if (tcpSocket_->send(bytes, size) == static_cast<int>(size)) return true;
  DIAG_IF(EVENTS) << "EventManager::sendOnTcp - Could not send event:" << std::hex
                  << unsigned{commandOf(bytes, size)};
  return false;
}
