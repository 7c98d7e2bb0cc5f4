/*
 * Moves packets between the unit's transports and the layer above it. Inbound, the link, pipe and
 * network endpoints share one receive queue, and a dispatch thread takes messages from it one at a
 * time for the wired dispatcher. Outbound, the port number picks a pipe, the event sender, UDP,
 * TCP or a link object, with one lock held during the routing. The link objects exist from
 * construction, the pipes and sockets only after open(), which must come before startupComms() and
 * the first send. A zero thread id marks a link or event thread as not started.
 */
#include "matrixapp/comms/CommsController.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "matrixapp/base/Debug.h"
#include "matrixapp/base/Installed.h"
#include "matrixapp/base/PortNumbers.h"
#include "matrixapp/base/QueuedMessage.h"
#include "matrixapp/base/Uid.h"
#include "matrixapp/comms/EventManager.h"
#include "matrixapp/db/ConfigIdFilter.h"
#include "matrixapp/db/EepromHandler.h"
#include "matrixapp/link/LumoInportTxRx.h"
#include "matrixapp/link/LumoOutportTxRx.h"
#include "matrixapp/net/PaxonPipeServer.h"
#include "matrixapp/net/TcpServer.h"
#include "matrixapp/net/UdpClientSocket.h"
#include "matrixapp/net/UdpServer.h"
#include "matrixapp/sync/SimpleThread.h"
#include "matrixapp/sync/WatchDogThread.h"

namespace {

// Links and datagrams carry 16-bit lengths: a longer packet is refused,
// never sent cut short.
constexpr size_t kMaxLinkPacket = UINT16_MAX;
// The tag is put in front of the packet and both must fit one 16-bit count, so the packet's own
// limit is lower by the tag's size: 65527 bytes with a tag of 8.
constexpr size_t kMaxDatagramPacket = UINT16_MAX - ConfigId::kSize;

// The port is printed in hexadecimal straight after the text, so callers end the text with "0x":
// port 130 reads as 0x82.
void critical(const char* text, uint32_t port) {
  DIAG_IF(CRITICAL_ERRORS) << text << std::hex << std::uppercase << port;
}

}  // namespace

CommsController& CommsController::instance() {
  return Installed<CommsController>::getOrDie("CommsController");
}

CommsController* CommsController::install(CommsController* controller) {
  return Installed<CommsController>::exchange(controller);
}

CommsController::CommsController(int kivSidePorts, int cipSidePorts)
    : CommsController(kivSidePorts, cipSidePorts, Wiring{}) {}

// The receive queue is built before the link objects because each of them is given a reference to
// it. Only a count of exactly 64 makes a second master; any other count gives one master sized for
// all server ports.
CommsController::CommsController(int kivSidePorts, int cipSidePorts, Wiring wiring)
    : wiring_(std::move(wiring)),
      receiveQueue_(kReceiveQueueSize),
      kivSidePorts_(kivSidePorts),
      cipSidePorts_(cipSidePorts),
      twoMasters_(cipSidePorts == 64) {
  // Ports count from 1 and the vector from 0, so port 3 is slaves_[2]. Every later lookup relies
  // on this order.
  for (int port = 1; port <= kivSidePorts_; ++port)
    slaves_.push_back(std::make_unique<LumoInportTxRx>(port, receiveQueue_));
  EepromHandler& eeprom = EepromHandler::instance();
  if (twoMasters_) {
    master1_ = std::make_unique<LumoOutportTxRx>(kServerPortsPerBoard, receiveQueue_, eeprom);
    master2_ = std::make_unique<LumoOutportTxRx>(kServerPortsPerBoard, receiveQueue_, eeprom);
  } else {
    master1_ = std::make_unique<LumoOutportTxRx>(static_cast<uint32_t>(cipSidePorts_),
                                                 receiveQueue_, eeprom);
  }
  // A zero id is the "not started" mark that cancelThread() tests for.
  slaveThreadIds_.assign(static_cast<size_t>(kivSidePorts_), pthread_t{});
}

void CommsController::open() {
  consolePipeServer_ = PaxonPipeServer::console(receiveQueue_);
  snmpPipeServer_ = PaxonPipeServer::snmp(receiveQueue_);
  DIAG_IF(COMMSCONTROLLER) << " CommsController::CommsController() - start ";
  udpClient_ = std::make_unique<UdpClientSocket>();
  udpServer_ = std::make_unique<UdpServer>(receiveQueue_);
  tcpServer_ = std::make_unique<TcpServer>(receiveQueue_);
  DIAG_IF(COMMSCONTROLLER) << " CommsController::CommsController() - end ";
  // Set last, with release order: a thread that reads true with acquire order in queueBytes() also
  // sees the endpoint pointers stored above.
  opened_.store(true, std::memory_order_release);
}

CommsController::~CommsController() {
  // The dispatch loop has no exit of its own, so it is cancelled and joined first, while the queue
  // and the links it may use still exist. Without a started thread there is no valid id to join.
  if (dispatchRunning_) {
    pthread_cancel(dispatchThread_);
    pthread_join(dispatchThread_, nullptr);
  }
  // The queue is shut down before the links that put into it are destroyed. The queue object
  // itself outlives the network and pipe servers too, because it is declared before them and
  // members are destroyed in reverse order.
  receiveQueue_.shutdown();
  slaves_.clear();
  master2_.reset();
  master1_.reset();
}

// Zeroing the ids makes cancelThread() treat the link ports as not started until a new start
// records them. The event and dispatch thread ids are left as they are.
void CommsController::reset() {
  for (size_t i = 0; i < slaves_.size(); ++i) {
    slaves_[i]->reset();
    slaveThreadIds_[i] = pthread_t{};
  }
  master1Thread_ = master2Thread_ = pthread_t{};
  master1_->reset(0);
  if (master2_) master2_->reset(1);
}

// The port must already have passed isCipSidePort(); a station port would silently get the first
// master. On a unit with 64 server ports, 160 gives the first master and 161 the second; with 32,
// every server port gives the first.
LumoOutportTxRx& CommsController::masterFor(PortNumber port) const {
  return twoMasters_ && port >= kFirstBoardOnePort ? *master2_ : *master1_;
}

// Makes the same choice as masterFor(), so an id stays paired with its master. It returns a
// reference because startThread() stores the new id through it.
pthread_t& CommsController::masterThreadFor(PortNumber port) {
  return twoMasters_ && port >= kFirstBoardOnePort ? master2Thread_ : master1Thread_;
}

// The receivers start before the dispatch thread, so what arrives in between waits in the receive
// queue. The endpoints are used without a null check, which is why open() has to come first.
bool CommsController::startupComms() {
  reset();
  DIAG_IF(COMMSCONTROLLER) << "CommsController::startupComms() - totalNumKivSidePorts is "
                           << kivSidePorts_;
  for (size_t i = 0; i < slaves_.size(); ++i) {
    slaveThreadIds_[i] = slaves_[i]->startSlaveDaemon();
    DIAG_IF(ETHERNET) << "CommsController::startupComms started Slave Thread Num:" << i << " :"
                      << "ID " << slaveThreadIds_[i];
  }
  master1Thread_ = master1_->start();
  if (master2_) master2Thread_ = master2_->start();
  if (Debug::on(COMMSCONTROLLER)) {
    Diag() << "CommsController::startupComms Started Master Thread ID: " << master1Thread_;
    if (master2_)
      Diag() << "CommsController::startupComms Started Master Thread ID: " << master2Thread_;
  }
  // The ids of the two network threads are only traced, not kept, because cancelThread() ends
  // these servers through killDaemon() and needs no id.
  pthread_t tcp = tcpServer_->startDaemon();
  DIAG_IF(COMMSCONTROLLER) << "CommsController::startupComms TCP Server Thread Started ID:" << tcp;
  pthread_t udp = udpServer_->startDaemon();
  DIAG_IF(COMMSCONTROLLER) << "CommsController::startupComms UDP Server Thread Started ID:" << udp;
  EventManager& events = EventManager::instance();
  events.open();  // the tables have loaded by now
  eventThread_ = events.start();
  // Calling an empty std::function throws, hence the test.
  if (wiring_.startReplication) wiring_.startReplication();
  DIAG_IF(COMMSCONTROLLER) << "CommsController::startupComms event manager Thread Started ID:"
                           << eventThread_;
  startCommsDaemon();
  return true;
}

bool CommsController::startCommsDaemon() {
  DIAG_IF(COMMSCONTROLLER) << "CommsController::startCommsDaemon starting";
  int error =
      pthread_create(&dispatchThread_, nullptr, &CommsController::communicationsDaemon, this);
  // pthread_create() returns its error number instead of setting errno.
  if (error != 0) {
    DIAG_IF(CRITICAL_ERRORS) << "CommsController::startCommsDaemon  -  Thread Creation Error:"
                             << (error == EAGAIN ? "Not enough system resources to create a"
                                                   "process for the new thread. \n OR "
                                                   "More than PTHREAD_THREADS_MAX threads"
                                                   "are already active."
                                                 : "Unknown Error.");
    // After a failed create the id's content is undefined, so it is put back to zero.
    dispatchThread_ = pthread_t{};
    return false;
  }
  // Set only on success, as the destructor cancels and joins on the strength of this flag.
  dispatchRunning_ = true;
  if (Debug::on(COMMSCONTROLLER)) {
    Diag() << "CommsController::startCommsDaemon exiting...";
    Diag() << "CommsController::startCommsDaemon Started comms master Thread ID: "
           << dispatchThread_;
    Diag() << "CommsController::init  done";
  }
  return true;
}

// pthread_create() takes a plain function, so this static one gets the controller as its argument
// and goes on into the member loop.
void* CommsController::communicationsDaemon(void* self) {
  UnwoundStackCleaner cleaner;
  static_cast<CommsController*>(self)->runDispatchLoop();
  return nullptr;
}

// Runs when one message keeps the dispatcher longer than kWatchdogMs. The counter is raised before
// abort(), since nothing after that call would run.
void CommsController::watchdogExpired(uint32_t) {
  writeDiagLine("WatchDog timer has elapsed!!!!!!!!!!!!");
  writeDiagLine("Aborting..");
  EepromHandler::instance().incrementCounter(EepromHandler::WATCHDOG_COUNTER);
  std::abort();
}

void CommsController::runDispatchLoop() {
  DIAG_IF(COMMSCONTROLLER) << "CommsController::communicationsDaemon Starting...";
  DIAG_IF(INITIALIZATION) << "CommsController::communicationsDaemon() : pid = " << getpid();
  // Created here and not in the constructor, so dispatch() called without the loop runs unwatched;
  // it tests the pointer for that reason.
  watchdog_ = std::make_unique<WatchDogThread>(kWatchdogMs, &CommsController::watchdogExpired);
  for (;;) {
    // Gives the destructor's cancel a sure point to act on in every round, even when the queue
    // hands out nothing.
    pthread_testcancel();
    std::unique_ptr<QueuedMessage> message = receiveQueue_.get();
    if (!message) continue;
    dispatch(std::move(message));
  }
}

// The message is owned by the parameter and freed on return, also when no dispatcher is wired. The
// watchdog runs only around the dispatcher's call, so idle time on the queue does not count.
void CommsController::dispatch(std::unique_ptr<QueuedMessage> message) {
  if (!wiring_.dispatcher) return;
  if (watchdog_) watchdog_->start();
  // The dispatcher gets a bare pointer into the message, valid only until this function returns;
  // whoever needs the bytes longer must copy them.
  wiring_.dispatcher->dispatch(static_cast<uint16_t>(message->size), message->port,
                               message->bytes.get());
  if (watchdog_) watchdog_->stop();
}

// The server gives the address as the socket holds it (network byte order).
bool CommsController::peerAddress(const Uid& source, uint32_t& address) {
  // Before open() there is no server and the answer is false. On false the caller's address is
  // left untouched.
  uint32_t networkOrder = 0;
  if (!tcpServer_ || !tcpServer_->getRemoteAddress(source, networkOrder)) return false;
  address = ntohl(networkOrder);
  return true;
}

bool CommsController::queueBytes(PortNumber port, size_t size, const uint8_t* bytes) {
  if (!opened_.load(std::memory_order_acquire)) {
    // A send before the endpoints exist is a fault of the start-up order.
    Diag() << "CommsController::queueBytes() - used before start-up opened it";
    std::abort();
  }
  // Held until the packet is handed over, so packets from different threads go out one after
  // another. queueBytesWithMessageId() takes the same lock.
  ScopedLock lock(transmitLock_);
  if (!lock.locked()) return false;
  if (port == kSnmpPort) {
    // With no agent wired, or one that is stopped, the packet is dropped and the caller still gets
    // true.
    if (wiring_.snmpAgent && wiring_.snmpAgent->isSnmpAgentRunning()) {
      DIAG_IF(SNMP) << "CommsController::queueBytes() - Using SnmpPipeServer";
      snmpPipeServer_->write(bytes, size);
    } else {
      DIAG_IF(SNMP) << "CommsController::queueBytes() - Dumping snmp off";
    }
  } else if (port == kEventPort) {
    if (!EventManager::instance().process(bytes, static_cast<int16_t>(size)))
      critical("CommsController::queueBytes Could not process EVENT packet 0x", port);
  } else if (port == kConsolePort) {
    consolePipeServer_->write(bytes, size);
  } else if (port == kUdpPort) {
    routeToUdp(size, bytes);
  } else if (port == kTcpPort) {
    routeToTcp(size, bytes);
  } else if (isKivSidePort(port)) {
    // The size is tested before the cast: 65538 cut to 16 bits would become 2 and a fragment would
    // be queued.
    if (size > kMaxLinkPacket ||
        !slaves_[static_cast<size_t>(port - 1)]->queueBytes(static_cast<uint16_t>(size), bytes))
      critical("CommsController::queueBytes Could not queue bytes on KivSide 0x", port);
  } else if (isCipSidePort(port)) {
    if (size > kMaxLinkPacket ||
        !masterFor(port).queueBytes(port, static_cast<uint16_t>(size), bytes))
      critical("CommsController::queueBytes Could not queue bytes on CipSide 0x", port);
  } else {
    DIAG_IF(CRITICAL_ERRORS) << "CommsController::queueBytes Incorrect Port number";
  }
  return true;
}

// Puts the configuration tag in front of the packet and broadcasts both as one datagram. Refusals
// and failures are traced only, as the caller gets no result.
void CommsController::routeToUdp(size_t size, const uint8_t* bytes) {
  if (size > kMaxDatagramPacket) {
    critical("CommsController::queueBytes Could not transmit UDP packet 0x", kUdpPort);
    return;
  }
  std::vector<uint8_t> datagram(size + ConfigId::kSize, 0);
  // Goes in as the packet's length and has to come back from addConfigId() as the length with the
  // tag, since that many bytes are broadcast.
  uint16_t count = static_cast<uint16_t>(size);
  bool tagged = ConfigIdFilter::instance().addConfigId(count, bytes, datagram.data());
  // A packet that could not be tagged is given the result of a failed send, so one trace covers
  // both.
  int sent = tagged ? udpClient_->broadcast(datagram.data(), count) : -1;
  if (sent <= 0) critical("CommsController::queueBytes Could not transmit UDP packet 0x", kUdpPort);
}

void CommsController::routeToTcp(size_t size, const uint8_t* bytes) {
  // The destination Uid starts at byte 4 and tells the server which connection to use. The test on
  // size keeps the subtraction from wrapping: a 6-byte packet offers 2 bytes, one of 4 or fewer
  // offers none.
  Uid destination(bytes + 4, size > 4 ? size - 4 : 0);
  int sent = tcpServer_->transmitBytes(bytes, size, destination);
  if (sent <= 0) critical("CommsController::queueBytes Could not transmit TCP packet 0x", kTcpPort);
}

uint32_t CommsController::queueBytesWithMessageId(PortNumber port, const uint8_t* bytes,
                                                  size_t size) {
  // Zero is the refusal, so a caller must not wait on it. No opened_ test is needed because the
  // masters exist from construction.
  if (!isCipSidePort(port) || size > kMaxLinkPacket) return 0;
  ScopedLock lock(transmitLock_);
  if (!lock.locked()) return 0;
  return masterFor(port).queueBytesWithMessageId(port, bytes, static_cast<uint16_t>(size));
}

bool CommsController::waitForPendingIoDone(PortNumber port, uint32_t messageId) {
  // Waiting under the transmit lock would hold up every other sender for as long as the device
  // takes to answer.
  return isCipSidePort(port) && masterFor(port).waitForPendingIoDone(port, messageId);
}

bool CommsController::setPortConnectedStatus(PortNumber port, const Uid& uid) {
  DIAG_IF(DISCOVERY) << "CommsController::setPortConnectedStatus() Port 0x" << std::hex << port
                     << " Uid " << uid;
  // The family decides first and the port second, and masterFor() is reached only after the port
  // check has passed.
  switch (uid.family()) {
    case DeviceFamily::SERVER_POD:
      return isCipSidePort(port) &&
             masterFor(port).setPortConnectedStatus(port, LumoOutportTxRx::kFamilyServerPod);
    case DeviceFamily::SWITCH:
      // A cascaded switch on a station port is served by that port's slave.
      if (isKivSidePort(port)) return true;
      return isCipSidePort(port) &&
             masterFor(port).setPortConnectedStatus(port, LumoOutportTxRx::kFamilySwitch);
    case DeviceFamily::USER_STATION:
      // A known family that needs no status here, so it is refused without the trace an unknown
      // one gets.
      return false;
    default:
      DIAG_IF(CRITICAL_ERRORS) << "CommsController::setPortConnectedStatus() no uid " << uid;
      return false;
  }
}

void CommsController::setKeepPolling(PortNumber port, bool on) {
  if (isCipSidePort(port)) masterFor(port).setKeepPolling(port, on);
}

void CommsController::printJobs() const { master1_->printJobs(); }

bool CommsController::clearPortConnectedStatus(PortNumber port) {
  DIAG_IF(DISCOVERY) << "CommsController::clearPortConnectedStatus() Port 0x" << std::hex << port;
  // Status 0 marks the port as unconnected and also releases a caller blocked in
  // waitForPendingIoDone() on it.
  if (isCipSidePort(port)) return masterFor(port).setPortConnectedStatus(port, 0);
  if (isKivSidePort(port)) {
    // A station port has no status to clear; what is dropped is the packets still queued for its
    // polls.
    slaves_[static_cast<size_t>(port - 1)]->clearTxQueue();
    return true;
  }
  critical("CommsController::clearPortConnectedStatus() - Invalid Port 0x", port);
  return false;
}

bool CommsController::startThread(PortNumber port) {
  pthread_t id{};
  if (isKivSidePort(port)) {
    id = slaves_[static_cast<size_t>(port - 1)]->startSlaveDaemon();
    // Stored even if the start failed: the zero then leaves the port marked as not started.
    slaveThreadIds_[static_cast<size_t>(port - 1)] = id;
    DIAG_IF(UPGRADES) << "CommsController::startThread - threadID = " << id;
  } else if (isCipSidePort(port)) {
    // One thread serves all ports of a master, so starting port 130 also starts 129 to 160 on a
    // unit with 64.
    id = masterThreadFor(port) = masterFor(port).start();
  } else if (port == kUdpPort) {
    id = udpServer_->startDaemon();
  } else if (port == kTcpPort) {
    id = tcpServer_->startDaemon();
  } else if (port == kEventPort) {
    id = eventThread_ = EventManager::instance().start();
  } else {
    if (Debug::on(CRITICAL_ERRORS)) {
      Diag() << "CommsController::startThread  -  Invalid Port Number. Abort.";
      Diag() << "CommsController::startThread  -  Thread Creation Error.";
    }
    return false;
  }
  // One failure test for every kind of thread, since each branch leaves its id here.
  if (id == pthread_t{}) {
    DIAG_IF(CRITICAL_ERRORS) << "CommsController::startThread  -  Thread Creation Error.";
    return false;
  }
  DIAG_IF(UPGRADES) << "CommsController::startThread - Thread Started " << id;
  return true;
}

// Zero covers both a request that was passed on and a port with nothing to cancel; only a failed
// link cancel gives another value.
int CommsController::cancelThread(PortNumber port) {
  DIAG_IF(UPGRADES) << "CommsController::cancelThread - request to cancel thread for "
                    << "Port 0x" << std::hex << port;
  // The network servers end on request instead of being cancelled.
  if (port == kUdpPort) {
    udpServer_->killDaemon();
    return 0;
  }
  if (port == kTcpPort) {
    tcpServer_->killDaemon();
    return 0;
  }
  if (port == kEventPort) {
    if (eventThread_ == pthread_t{}) {
      DIAG_IF(CRITICAL_ERRORS) << "CommsController::cancelThread()  targetThreadId == 0";
      return 0;
    }
    EventManager::instance().killDaemon(true);
    return 0;
  }
  if (isCipSidePort(port)) {
    // The id is not zeroed by a cancel, so a second request passes this test and returns the
    // master's own error.
    if (masterThreadFor(port) == pthread_t{}) {
      DIAG_IF(CRITICAL_ERRORS) << "CommsController::cancelThread()  targetThreadId == 0";
      return 0;
    }
    return reportCancel(masterFor(port).cancel());
  }
  if (!isKivSidePort(port)) {
    DIAG_IF(CRITICAL_ERRORS) << "CommsController::cancelThread() - Invalid PortNum. Abort.";
    return 0;
  }
  if (slaveThreadIds_[static_cast<size_t>(port - 1)] == pthread_t{}) {
    DIAG_IF(CRITICAL_ERRORS) << "CommsController::cancelThread()  targetThreadId == 0";
    return 0;
  }
  return reportCancel(slaves_[static_cast<size_t>(port - 1)]->cancelSlaveDaemon());
}

// Traces the outcome and hands the error back unchanged, so callers can return it directly.
int CommsController::reportCancel(int error) {
  if (error != 0)
    DIAG_IF(CRITICAL_ERRORS) << "CommsController::cancelThread() "
                             << (error == ESRCH ? "No Such ThreadID " : "Unknown ERROR");
  if (error == 0)
    DIAG_IF(UPGRADES) << "CommsController::cancelThread() Thread successfully "
                      << "cancelled and joined.";
  return error;
}
