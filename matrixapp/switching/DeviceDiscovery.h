// Turns a device plugged into a port into a recorded device and announces
// it. It sends the discovery requests (ping, component-id request, system
// information and name requests), takes the answers the receive actions
// report (echoes by family, system information, names), records devices,
// their links, names and information in the device database, tells the
// communications layer which server ports carry a device, moves the port's
// discovery state and LED in the port scanner, and sends the device events:
// to the user stations and the switches above over their links, to the
// management software through the event sender (port 118) and to the SNMP
// agent (port 117).
//
// While the initial-scan flag is set (start-up's first scans) the
// management software and the SNMP agent are not told of pods and switches
// found; clearing the flag announces the unit itself.
//
// Lost ports are forgotten for now (their link removed, the port cleared);
// the clean-up of routes and the off events come with device loss.
//
// Threads: the main thread (initial scans), the hot-plug thread (ports
// found and lost, repeats), the dispatch thread (every receive action).
// Locks: mutex_ is held for each public operation whole. Lock order:
// mutex_, then the route handler's (the crosspoint and link users of routes
// are changed only through it), the scanner's port lock, then the device
// database's lock; the transmit router's lock is taken inside the sends.
// Nothing called under mutex_ calls back into discovery.
#pragma once

#include <atomic>
#include <vector>

#include "matrixapp/base/PortNumbers.h"
#include "matrixapp/base/Uid.h"
#include "matrixapp/base/WideName.h"
#include "matrixapp/db/CipEntry.h"
#include "matrixapp/packets/devicelink/DeviceReports.h"
#include "matrixapp/switching/PortEvents.h"
#include "matrixapp/sync/MutexObject.h"

class DynamicDB;
class LinkStatus;
class PaxonHandlerZor;
class PortScanner;
class RouteHandler;
class SystemInformation;

class DeviceDiscovery : public DeviceReports, public PortEvents {
 public:
  // Blink codes of the port LED.
  enum Blinks : uint32_t { CABLED_TO_ITSELF = 3, IN_BOOT_LOADER = 6 };
  // A station from this application version on takes pods in batches.
  static constexpr uint32_t kFirstBatchVersion = 0x01000300;

  // The discovery main() installed; a use before that ends the process.
  static DeviceDiscovery& instance();
  static DeviceDiscovery* install(DeviceDiscovery* discovery);

  // The database, scanner, link status and route handler must outlive
  // discovery.
  DeviceDiscovery(DynamicDB& db, PortScanner& scanner, LinkStatus& links, RouteHandler& routes);

  // Ports found and lost (PortEvents), and the repeats for ports without
  // progress: a server port found is pinged while it reads connected; a
  // user port waits for its station's ping.
  void deviceConnected(PortNumber port) override;
  void deviceDisconnected(PortNumber port) override;
  void sendGetComponentId(PortNumber port) override;
  void retryDevicePing(PortNumber port) override;
  bool isConnected(PortNumber port);

  // A unit of each family answered on `port` (from its echo; a pod in its
  // boot loader from its component-id response, remote port 1). A pod is
  // taken only on a server port, a station only on a user port; anything
  // else gets the refused-device blink code.
  void cipReported(PortNumber port, PortNumber remotePort, const Uid& cip) override;
  void kivReported(PortNumber port, PortNumber remotePort, const Uid& kiv) override;
  void zorReported(PortNumber port, PortNumber remotePort, const Uid& zor) override;
  // Names and system information of the device on `port`; a port without a
  // link changes nothing. An invalid name is replaced by the Uid's text.
  void cipNameReported(PortNumber port, const WideName& name) override;
  void zorNameReported(PortNumber port, const WideName& name) override;
  void kivNameReported(PortNumber port, const WideName& name) override;
  void systemInfoReported(PortNumber port, const WideName& name,
                          const SystemInformation& info) override;
  void startWink(PortNumber port, int pattern, bool markError) override;

  // At least one character, none 0x0000 or 0x00FF, not only blanks.
  static bool isNameValid(const WideName& name);

  void setInitialScan(bool on);
  bool isInitialScan() const { return initialScan_.load(); }
  // The device event (on) of the device on `port` to the management
  // software and the SNMP agent; false, and nothing sent, during the
  // initial scan.
  bool resendDeviceEvent(PortNumber port);
  // Announces one server pod reached through `port`, or several at once.
  void sendCipEventUpstream(PortNumber port, const Uid& cip, const WideName& name, bool on);
  void sendMultipleCipEventUpstream(const std::vector<CipEntry>& cips, bool on, bool last);

  // What a route in BIOS mode left on server port `port` for pod `cip`:
  // the crosspoint connections to it and their link users, and the pod's
  // link. Runs only when the port's link is in state BIOS or the port no
  // longer reads connected (a live link is never torn down). The route
  // removals sent to the stations come with device loss.
  bool tidyUpBiosSwitch(PortNumber port, const Uid& cip);

 private:
  // The bodies of the public operations; mutex_ is held.
  void announceCip(PortNumber port, const Uid& cip, const WideName& name, bool on);
  bool knownPodReported(PortNumber port, PortNumber remotePort, const Uid& cip);
  // tidyUp when the port's link is in state BIOS or the port no longer
  // reads connected; whether it ran.
  bool tidyUpIfStale(PortNumber port, const Uid& cip);
  void tidyUp(PortNumber port, const Uid& cip);
  void tidyUpBiosPortOfOtherPod(PortNumber port, const Uid& cip);
  bool askStationAgain(PortNumber port, const Uid& kiv);
  void nameReported(const char* family, PortNumber port, WideName name, bool announce);
  void refuse(PortNumber port, const char* what, const Uid& uid);
  void sendToManagement(const Uid& device, const WideName& name, bool on, PortNumber port,
                        PortNumber remotePort);
  void sendToSnmpAgent(const Uid& device, const WideName& name, bool on, PortNumber port,
                       PortNumber remotePort);

  DynamicDB& db_;
  PortScanner& scanner_;
  LinkStatus& links_;
  RouteHandler& routes_;
  PaxonHandlerZor& sender_;
  MutexObject mutex_;
  std::atomic<bool> initialScan_{false};
};
