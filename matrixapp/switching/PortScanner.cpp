/*
 * Watches the connectivity bits of the station and server sides and turns their changes into port
 * states, LED values and discovery events. The initial scans report what is already plugged in;
 * the hot-plug thread then repeats a pass that checks for stalled discovery, steps the blink
 * codes, commits the LEDs and compares each side with its last bitmap. Port records are shared
 * with the callers of the port operations and are read and changed under portLock_. Events, LED
 * writes and most diagnostics happen after that lock is released, so a handler may call back into
 * the port operations.
 */
#include "matrixapp/switching/PortScanner.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <utility>

#include "matrixapp/base/Debug.h"
#include "matrixapp/base/Installed.h"
#include "matrixapp/link/PortConnectivity.h"
#include "matrixapp/switching/LedHandler.h"
#include "matrixapp/switching/PortEvents.h"
#include "matrixapp/sync/StopSignal.h"
#include "matrixapp/sync/StoppableThread.h"

namespace port_scanner {

void trace(uint32_t sw, const std::string& text) {
  // The switch is tested only here, so the caller has already built the text even when nothing is
  // printed.
  if (Debug::on(sw)) writeDiagLine(text);
}

std::string hexPort(PortNumber port) {
  std::ostringstream text;
  text << std::hex << port;
  return text.str();
}

}  // namespace port_scanner

// The passes, one about every kPassPauseMs until the scanner goes.
class PortScanner::HotPlugThread : public StoppableThread {
 public:
  explicit HotPlugThread(PortScanner& scanner)
      : StoppableThread("PortScanner"), scanner_(scanner) {}
  // Called here rather than left to the base class, because once a base destructor runs, this
  // class's run() and scanner_ are no longer there to use.
  ~HotPlugThread() override { killDaemon(); }

 private:
  void run() override {
    DIAG_IF(INITIALIZATION) << "PortScanner::hotPlugHandler() : pid = " << getpid();
    for (;;) {
      scanner_.hotPlugPass();
      pollfd stop{stopFd(), POLLIN, 0};
      // The pause doubles as the stop check: 0 is a timeout and leads to the next pass, any other
      // result ends the thread. A stop request is therefore seen between passes and never cuts one
      // short.
      if (::poll(&stop, 1, realPollTimeout(kPassPauseMs)) != 0) return;
    }
  }

  PortScanner& scanner_;
};

PortScanner& PortScanner::instance() { return Installed<PortScanner>::getOrDie("PortScanner"); }

PortScanner* PortScanner::install(PortScanner* scanner) {
  return Installed<PortScanner>::exchange(scanner);
}

PortScanner::PortScanner(int kivPorts, int cipPorts, PortConnectivity& connectivity,
                         LedHandler& leds)
    : connectivity_(connectivity), leds_(leds) {
  DIAG_IF(DISCOVERY) << "PortScanner::init() - Initialising";
  // Counts outside the range are clamped, so a negative one gives a side without ports. Position i
  // in the vector, bit i of the side's bitmap and port first + i belong together. No method below
  // resizes the vectors, which is why getPort() can look up a record without the lock and hand out
  // a pointer to it.
  for (int i = 0; i < std::clamp(cipPorts, 0, kMaxCipPorts); ++i)
    cipPorts_.emplace_back(kFirstServerPort + i);
  for (int i = 0; i < std::clamp(kivPorts, 0, kMaxKivPorts); ++i) kivPorts_.emplace_back(1 + i);
}

// The thread works on this object's ports and bitmaps, so it is stopped before the members are
// destroyed.
PortScanner::~PortScanner() { stopHotPlugHandler(); }

int PortScanner::portCount(Side side) const {
  return static_cast<int>(side == Side::CIP ? cipPorts_.size() : kivPorts_.size());
}

// ---- port operations -------------------------------------------------------

Port* PortScanner::getPort(PortNumber port) {
  if (port >= 1 && port <= portCount(Side::KIV)) return &kivPorts_[port - 1];
  if (port >= kFirstServerPort && port < kFirstServerPort + portCount(Side::CIP))
    return &cipPorts_[port - kFirstServerPort];
  port_scanner::trace(DISCOVERY, " PortScanner::isScanEnabled() - Error Invalid Port 0x" +
                                     port_scanner::hexPort(port));
  return nullptr;
}

template <class Change>
bool PortScanner::withPort(PortNumber port, Change change) {
  Port* record = getPort(port);
  if (!record) return false;
  ScopedLock hold(portLock_);
  if (hold.locked()) change(*record);
  return true;
}

bool PortScanner::setScanEnabled(PortNumber port, bool on) {
  return withPort(port, [on](Port& p) { p.setScanEnabled(on); });
}

bool PortScanner::isScanEnabled(PortNumber port) {
  Port* record = getPort(port);
  if (!record) return false;
  ScopedLock hold(portLock_);
  // False also stands for an unknown port and for a lock that was not obtained, so
  // getChangedPorts() leaves such a port out.
  return hold.locked() && record->scanEnabled();
}

bool PortScanner::setDeviceFound(PortNumber port, bool found) {
  bool kept = false;
  const bool known = withPort(port, [&](Port& p) {
    if (!found) {
      p.clear();
    } else {
      // deviceFound() refuses a port in NAME_RX or ERROR. That is only noted here and reported
      // after the lock is released; the result still says just whether the port exists.
      kept = !p.deviceFound();
    }
  });
  if (kept) writeDiagLine("Port::deviceFound() - Don't clear already got echo ");
  return known;
}

bool PortScanner::changePortState(PortNumber port, uint32_t state) {
  const auto wanted = static_cast<PortState>(state);
  // Only ECHO_RX and NAME_TX can be set this way. Other states leave the record alone and still
  // return true for an existing port: 7 (NAME_RX) gives a diagnostic line, while 9, beyond ERROR,
  // gives none.
  if (wanted != PortState::ECHO_RX && wanted != PortState::NAME_TX) {
    if (state <= static_cast<uint32_t>(PortState::ERROR))
      port_scanner::trace(DISCOVERY, "PortScanner::changePortState() - not to be used in this way");
    return getPort(port) != nullptr;
  }
  return withPort(port, [wanted](Port& p) { p.setState(wanted); });
}

bool PortScanner::setDeviceDiscovered(PortNumber port) {
  // The wink flag is not touched, so a port that is still winking goes on blinking until
  // stopWink().
  setLed(port, true);
  return withPort(port, [](Port& p) { p.setDiscovered(); });
}

bool PortScanner::startWink(PortNumber port, int /*unused*/, uint32_t blinks, bool markError) {
  // LED and record both start from off, so the first blink step lights the LED.
  setLed(port, false);
  return withPort(port, [&](Port& p) {
    p.startWink(blinks);
    // ERROR counts as idle, so portManager() stops retrying the port, and a later deviceFound()
    // keeps the blink code.
    if (markError) p.setState(PortState::ERROR);
  });
}

bool PortScanner::stopWink(PortNumber port) {
  // Writes no LED value: the LED stays as the last blink step left it until someone sets it.
  return withPort(port, [](Port& p) { p.stopWink(); });
}

bool PortScanner::clearPortState(PortNumber port) {
  setLed(port, false);
  // Reporting the device as not found resets the whole record, which also turns scanning of the
  // port on again.
  const bool known = setDeviceFound(port, false);
  port_scanner::trace(
      DISCOVERY, " PortScanner::clearPortState() - clear Port 0x" + port_scanner::hexPort(port));
  return known;
}

std::optional<Port> PortScanner::portRecord(PortNumber port) {
  std::optional<Port> copy;
  // The copy is taken under the lock and can then be used without it; it stays empty for an
  // unknown port.
  withPort(port, [&](Port& p) { copy = p; });
  return copy;
}

// LEDs only for ports of the unit.
void PortScanner::setLed(PortNumber port, bool on) {
  // Tested here without getPort(), so that an unknown port is skipped silently; the callers' own
  // lookup already prints the line for it. The value set shows on the board only after the next
  // commit.
  const bool ownPort = (port >= 1 && port <= portCount(Side::KIV)) ||
                       (port >= kFirstServerPort && port < kFirstServerPort + portCount(Side::CIP));
  if (ownPort) leds_.setPortLed(port, on);
}

// ---- readings and reports ----------------------------------------------------

bool PortScanner::getCipSideDeviceInfo(uint64_t& bitmap) {
  return connectivity_.getCipSideDeviceInfo(bitmap);
}

bool PortScanner::getKivSideDeviceInfo(uint16_t& bitmap) {
  return connectivity_.getKivSideDeviceInfo(bitmap);
}

bool PortScanner::isConnected(PortNumber port) { return connectivity_.isConnected(port); }

bool PortScanner::readSide(Side side, uint64_t& bitmap) {
  if (side == Side::CIP) return getCipSideDeviceInfo(bitmap);
  // The station side delivers a 16-bit word, widened here so that both sides share the same
  // comparison code.
  uint16_t word = 0;
  if (!getKivSideDeviceInfo(word)) return false;
  bitmap = word;
  return true;
}

std::vector<PortNumber> PortScanner::getChangedPorts(uint64_t newMap, uint64_t oldMap, bool wanted,
                                                     Side side) {
  std::vector<PortNumber> ports;
  if (newMap == oldMap) return ports;
  const PortNumber first = side == Side::CIP ? kFirstServerPort : 1;
  // Picks the bits that differ and now have the value `wanted`. From old 0011 to new 0110, true
  // gives the port of bit 2 and false the port of bit 0; bit 1 did not change.
  for (int i = 0; i < portCount(side); ++i) {
    const bool bit = (newMap >> i) & 1;
    if (bit == ((oldMap >> i) & 1) || bit != wanted) continue;
    const PortNumber port = first + i;
    // scanSide() stores the new bitmap all the same, so a change passed over here is not reported
    // later when scanning is enabled again.
    if (!isScanEnabled(port)) {
      port_scanner::trace(DISCOVERY,
                          " PortScanner::getChangedPorts() - Device Status changed but scan"
                          " disabled on port 0x" +
                              port_scanner::hexPort(port));
      continue;
    }
    ports.push_back(port);
  }
  return ports;
}

void PortScanner::updateDeviceState(PortNumber port, bool found) {
  DIAG_IF(DISCOVERY) << " PortScanner::updateDeviceState() - Port 0x" << std::hex << port
                     << (port < kFirstServerPort ? " kivSide" : " cipSide")
                     << (found ? " found " : " lost ");
  PortEvents* events = events_.load();
  if (found) {
    // The record enters discovery before the event goes out, so that a state set by the handler is
    // not overwritten afterwards.
    setDeviceFound(port, true);
    if (events) events->deviceConnected(port);
    return;
  }
  // For a lost device the record is cleared last: during the event the handler can still read the
  // old state, and whatever it sets on the port is wiped.
  setLed(port, false);
  if (events) events->deviceDisconnected(port);
  setDeviceFound(port, false);
}

bool PortScanner::scanSide(Side side) {
  uint64_t bitmap = 0;
  // A failed reading leaves the last bitmap as it was, so changes are found by the next reading
  // that succeeds.
  if (!readSide(side, bitmap)) return false;
  uint64_t& last = side == Side::CIP ? lastCipBitmap_ : lastKivBitmap_;
  if (bitmap == last) return true;
  port_scanner::trace(DISCOVERY,
                      std::string(side == Side::CIP ? "PortScanner::getCipSideDeviceInfo() "
                                                    : "PortScanner::getKivSideDeviceInfo() ") +
                          PortConnectivity::bitmapText(bitmap, portCount(side)));
  // Losses go first, so a device moved to another port of the same side between two readings is
  // reported lost on the old port before it is found on the new one.
  for (PortNumber port : getChangedPorts(bitmap, last, false, side)) updateDeviceState(port, false);
  for (PortNumber port : getChangedPorts(bitmap, last, true, side)) updateDeviceState(port, true);
  last = bitmap;
  return true;
}

int PortScanner::initialScan(Side side, const char* name) {
  uint64_t bitmap = 0;
  if (!readSide(side, bitmap)) {
    port_scanner::trace(CRITICAL_ERRORS, std::string(" ") + name + " - Error no cip side status");
    // The same 0 as for a side without devices. The last bitmap is unchanged, so the hot-plug
    // passes still report the devices once a reading succeeds.
    return 0;
  }
  port_scanner::trace(
      DISCOVERY, std::string(name) + " " + PortConnectivity::bitmapText(bitmap, portCount(side)));
  uint64_t& last = side == Side::CIP ? lastCipBitmap_ : lastKivBitmap_;
  int count = 0;
  if (bitmap != last) {
    // Only devices that appeared are reported here; the scan has no pass for lost ones.
    const std::vector<PortNumber> found = getChangedPorts(bitmap, last, true, side);
    if (!found.empty())
      port_scanner::trace(
          DISCOVERY, std::string(" ") + name + " - devices found " + std::to_string(found.size()));
    for (PortNumber port : found) {
      updateDeviceState(port, true);
      ++count;
    }
    last = bitmap;
  }
  port_scanner::trace(DISCOVERY,
                      std::string(name) + " - Number of Devices is " + std::to_string(count));
  return count % 256;
}

int PortScanner::doInitialCipSideScan() {
  return initialScan(Side::CIP, "PortScanner::doInitialCipSideScan()");
}

int PortScanner::doInitialKivSideScan() {
  return initialScan(Side::KIV, "PortScanner::doInitialKivSideScan()");
}

// ---- the hot-plug thread -----------------------------------------------------

pthread_t PortScanner::startHotPlugHandler() {
  // The thread object is made once and kept after a stop, so a later start uses it again.
  if (!hotPlug_) hotPlug_ = std::make_unique<HotPlugThread>(*this);
  pthread_t id = hotPlug_->startDaemon();
  if (id == pthread_t{})
    port_scanner::trace(CRITICAL_ERRORS,
                        "PortScanner::startHotPlugHandler() - Thread Creation Error ");
  return id;
}

void PortScanner::stopHotPlugHandler() {
  if (hotPlug_) hotPlug_->killDaemon();
}

void PortScanner::hotPlugPass() {
  portManager();
  // Blink codes advance on every second pass, so the nine-step cycle of a 2-blink code takes 18
  // passes.
  if (++passes_ % 2 == 0) winkLeds();
  if (Debug::on(PORT_LEDS)) printPortsInDiscovery();
  // The commit follows winkLeds(), so blink steps reach the board in the same pass. LED values set
  // by the scans below wait for a later commit.
  leds_.commit();
  // Both results are stored before they are tested, so a failure on the station side does not keep
  // the server side from being read.
  const bool kivRead = scanSideInPass(Side::KIV, kivWait_);
  const bool cipRead = scanSideInPass(Side::CIP, cipWait_);
  if (!kivRead || !cipRead)
    port_scanner::trace(CRITICAL_ERRORS, " PortScanner::hotPlugHandler - Error getting status");
}

bool PortScanner::scanSideInPass(Side side, int& wait) {
  // After a failed reading the side is left alone for kPassesAfterFailedReading passes. These
  // count as successes, so the error line appears once per failed attempt and not on every pass.
  if (wait > 0) {
    --wait;
    return true;
  }
  if (scanSide(side)) return true;
  wait = kPassesAfterFailedReading;
  return false;
}

// The ports are looked at under one hold of the port lock per pass; what
// is due is done after it is released.
void PortScanner::portManager() {
  // Holds copies of what the reports need, since the records may change once the lock is released.
  struct StationDue {
    PortNumber port;
    bool retry;
    uint32_t retries;
  };
  std::vector<PortNumber> podRetries;
  std::vector<StationDue> stationsDue;
  {
    ScopedLock hold(portLock_);
    for (Port& record : cipPorts_)
      if (!record.isDiscoveryIdle() && record.passLimitExceeded(kCipRetryPasses))
        podRetries.push_back(record.number());
    for (Port& record : kivPorts_) {
      if (record.isDiscoveryIdle() || !record.passLimitExceeded(kKivRetryPasses)) continue;
      const bool retry = record.retryCount() < kMaxKivRetries;
      // Counted before it is copied, so the first retry is reported as number 1. When the retries
      // are used up the port stays in discovery and only gets a diagnostic line each time its
      // limit is exceeded.
      if (retry) record.countRetry();
      stationsDue.push_back({record.number(), retry, record.retryCount()});
    }
  }
  for (PortNumber port : podRetries) {
    port_scanner::trace(DISCOVERY, " PortScanner::portManager() - trying again on CipSide Port 0x" +
                                       port_scanner::hexPort(port));
    // The handler is loaded anew for each port and may be null; the pass counter has been reset
    // either way.
    if (PortEvents* events = events_.load()) events->sendGetComponentId(port);
  }
  for (const StationDue& due : stationsDue) {
    if (!due.retry) {
      DIAG_IF(CRITICAL_ERRORS)
          << " PortScanner::portManager() - Device not discovered on KivSide Port 0x" << std::hex
          << due.port << std::dec << " Retried " << due.retries << " times already";
      continue;
    }
    DIAG_IF(CRITICAL_ERRORS) << " PortScanner::portManager() - trying again on KivSide Port 0x"
                             << std::hex << due.port << std::dec << " Retry num " << due.retries;
    if (PortEvents* events = events_.load()) events->retryDevicePing(due.port);
  }
}

void PortScanner::winkLeds() {
  std::vector<std::pair<PortNumber, bool>> changes;
  {
    ScopedLock hold(portLock_);
    for (std::vector<Port>* side : {&cipPorts_, &kivPorts_})
      for (Port& record : *side)
        if (record.winking() && record.winkTick())
          changes.emplace_back(record.number(), record.toggleLed());
  }
  // Written after the lock is released, since each write is a driver request. The port numbers
  // come from the unit's own records and need no range check.
  for (const auto& [port, on] : changes) leds_.setPortLed(port, on);
}

void PortScanner::printPortsInDiscovery() {
  for (std::vector<Port>* side : {&cipPorts_, &kivPorts_}) {
    for (Port& record : *side) {
      std::ostringstream line;
      {
        // The lock is taken for each port separately and given back before the line is written, so
        // the lines are not one snapshot of all ports.
        ScopedLock hold(portLock_);
        if (record.isDiscoveryIdle()) continue;
        line << record;
      }
      writeDiagLine(line.str());
    }
  }
}
