// Follows every port of the unit through discovery: reads the two
// connectivity bitmaps (PortConnectivity), reports each port whose bit
// changed to discovery (PortEvents), repeats discovery requests for ports
// that make no progress and shows each port's state on its LED, blink codes
// included. The initial scans run on the main thread at start-up; then the
// hot-plug thread makes a pass about every 100 ms for the life of the
// process.
//
// Ports: user ports 1..kivPorts, server ports 129..128 + cipPorts, one Port
// each, built once (counts above the bitmap widths, 16 and 64, are cut to
// them).
//
// Locks: portLock_ guards every Port; it is held only while Ports are read
// or changed and nothing is called under it, so discovery may call the
// port operations while holding its own lock (lock order: discovery, then
// the port lock, then the device database). The scanner never holds the
// port lock across a call into discovery. The last bitmaps and the pass
// counts belong to the thread that scans (the main thread until the hot-plug
// thread starts, then that thread).
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "matrixapp/base/PortNumbers.h"
#include "matrixapp/switching/Port.h"
#include "matrixapp/sync/MutexObject.h"

class LedHandler;
class PortConnectivity;
class PortEvents;

class PortScanner {
 public:
  static constexpr int kMaxKivPorts = 16;
  static constexpr int kMaxCipPorts = 64;
  static constexpr int kPassPauseMs = 100;
  // Passes in discovery before a server port gets a component-id request
  // (without end) and a user port a ping (at most kMaxKivRetries).
  static constexpr uint32_t kCipRetryPasses = 40;
  static constexpr uint32_t kKivRetryPasses = 150;
  static constexpr uint32_t kMaxKivRetries = 4;
  // After a failed reading the hot-plug thread reads that side again only
  // every this many passes (about a second): a driver that cannot be read
  // (no descriptors left) must not flood the log with ten failures a second.
  static constexpr int kPassesAfterFailedReading = 10;

  enum class Side { KIV, CIP };

  // The scanner main() installed.
  static PortScanner& instance();
  static PortScanner* install(PortScanner* scanner);

  // The readings and LEDs must outlive the scanner.
  PortScanner(int kivPorts, int cipPorts, PortConnectivity& connectivity, LedHandler& leds);
  // Stops the hot-plug thread.
  ~PortScanner();
  PortScanner(const PortScanner&) = delete;
  PortScanner& operator=(const PortScanner&) = delete;

  // Where found and lost ports go; set before the first scan (null: nowhere).
  void setEvents(PortEvents* events) { events_.store(events); }

  // Port operations. A number that names no port of the unit changes
  // nothing and gives false (the LED requests the operations make first are
  // made only for ports of the unit).
  bool setScanEnabled(PortNumber port, bool on);
  bool isScanEnabled(PortNumber port);
  // Port::deviceFound when found, else Port::clear.
  bool setDeviceFound(PortNumber port, bool found);
  // Only ECHO_RX and NAME_TX are set; other states change nothing.
  bool changePortState(PortNumber port, uint32_t state);
  // LED on, NAME_RX.
  bool setDeviceDiscovered(PortNumber port);
  // LED off and the blink code of `blinks`; with `markError` state ERROR.
  // `unused` is kept for the callers, who pass 0.
  bool startWink(PortNumber port, int unused, uint32_t blinks, bool markError);
  bool stopWink(PortNumber port);
  // LED off and NONE: discovery clears a lost server port.
  bool clearPortState(PortNumber port);
  // A copy of the port's record; none for a number that names no port.
  std::optional<Port> portRecord(PortNumber port);

  // One consistent reading of a side (see PortConnectivity).
  bool getCipSideDeviceInfo(uint64_t& bitmap);
  bool getKivSideDeviceInfo(uint16_t& bitmap);
  // A fresh reading: whether server port `port` has a device.
  bool isConnected(PortNumber port);
  // Ports of `side` whose bit changed from `oldMap` to `newMap` and now
  // equals `wanted`, ascending; ports with scanning off are left out.
  std::vector<PortNumber> getChangedPorts(uint64_t newMap, uint64_t oldMap, bool wanted, Side side);
  // Reports one port to discovery and updates its Port. A found port is
  // marked found first, so an answer discovery gets at once is not undone.
  void updateDeviceState(PortNumber port, bool found);

  // The first scans at start-up: every port that shows a device is
  // reported found; the number found, modulo 256.
  int doInitialCipSideScan();
  int doInitialKivSideScan();

  // Creates the hot-plug thread; its id, or 0 when it could not be created.
  pthread_t startHotPlugHandler();
  // Ends the hot-plug thread after its current pass and waits for it;
  // before whatever the passes call into goes.
  void stopHotPlugHandler();
  // One pass of the hot-plug thread, without its pause.
  void hotPlugPass();
  void portManager();
  void winkLeds();

 private:
  class HotPlugThread;

  Port* getPort(PortNumber port);
  std::vector<Port>& portsOf(Side side) { return side == Side::CIP ? cipPorts_ : kivPorts_; }
  int portCount(Side side) const;
  // Reads a side and reports what changed against its last bitmap; false
  // when the reading failed.
  bool scanSide(Side side);
  // scanSide in a hot-plug pass: a side whose reading failed waits
  // kPassesAfterFailedReading passes (`wait` counts them down). False when
  // the side was read and the reading failed.
  bool scanSideInPass(Side side, int& wait);
  int initialScan(Side side, const char* name);
  bool readSide(Side side, uint64_t& bitmap);
  void setLed(PortNumber port, bool on);
  void printPortsInDiscovery();
  // Runs `change` on the port's record under the port lock.
  template <class Change>
  bool withPort(PortNumber port, Change change);

  PortConnectivity& connectivity_;
  LedHandler& leds_;
  std::atomic<PortEvents*> events_{nullptr};
  MutexObject portLock_;
  std::vector<Port> cipPorts_;  // 129, 130, ...
  std::vector<Port> kivPorts_;  // 1, 2, ...
  uint64_t lastCipBitmap_ = 0;
  uint64_t lastKivBitmap_ = 0;
  uint64_t passes_ = 0;
  int kivWait_ = 0;
  int cipWait_ = 0;
  std::unique_ptr<HotPlugThread> hotPlug_;
};
