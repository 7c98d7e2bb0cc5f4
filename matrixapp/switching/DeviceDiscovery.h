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
// A lost port takes what was connected there with it: the devices at the
// far end of its routes are sent route removals, its crosspoint
// connections and link users go (through the route handler), the device is
// cleaned up by its family and announced off. A pod whose route is in BIOS
// mode keeps its link and route when its port goes dark; they are tidied
// up when it shows up elsewhere. Discovery also keeps the device
// database's picture of the pods that neighbouring switches reach (remote
// pods), from their events, and passes pod name changes to the stations.
//
// Threads: the main thread (initial scans, test servers), the hot-plug
// thread (ports found and lost, repeats), the dispatch thread (every
// receive action), the update engine's threads (removeAllRoutes).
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
#include "matrixapp/packets/event/RemoteCipEvents.h"
#include "matrixapp/switching/PortEvents.h"
#include "matrixapp/sync/MutexObject.h"

class DynamicDB;
class LinkStatus;
class PaxonHandlerZor;
class PortScanner;
class RouteHandler;
class SystemInformation;

class DeviceDiscovery : public DeviceReports, public PortEvents, public RemoteCipEvents {
 public:
  // Blink codes of the port LED.
  enum Blinks : uint32_t { CABLED_TO_ITSELF = 3, IN_BOOT_LOADER = 6 };
  // A station from this application version on takes pods in batches.
  static constexpr uint32_t kFirstBatchVersion = 0x01000300;

  // The discovery main() installed; a use before that ends the process.
  static DeviceDiscovery& instance();
  static DeviceDiscovery* install(DeviceDiscovery* discovery);

  // The database, scanner, link status, route handler and sender facade
  // must outlive discovery.
  DeviceDiscovery(DynamicDB& db, PortScanner& scanner, LinkStatus& links, RouteHandler& routes,
                  PaxonHandlerZor& sender);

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
  bool resendDeviceEvent(PortNumber port) override;
  // Announces one server pod reached through `port`, or several at once.
  void sendCipEventUpstream(PortNumber port, const Uid& cip, const WideName& name, bool on);
  void sendMultipleCipEventUpstream(const std::vector<CipEntry>& cips, bool on, bool last);

  // What a route in BIOS mode left on server port `port` for pod `cip`:
  // route removals to the stations switched to it (or to the switch below),
  // the crosspoint connections to it and their link users, and the pod's
  // link. Runs only when the port's link is in state BIOS or the port no
  // longer reads connected (a live link is never torn down). Always true.
  bool tidyUpBiosSwitch(PortNumber port, const Uid& cip);
  // Every route to the pod on server port `port` (before its update):
  // route removals to both ends, the pod record, keep-polling and the
  // crosspoint connections go.
  void removeAllRoutes(PortNumber port);

  // Pods that the switch on `port` reaches (RemoteCipEvents), and a pod's
  // new name, passed to every station but the one on `port`.
  void remoteCipConnected(PortNumber port, const Uid& cip, const WideName& name,
                          PortNumber cipPort) override;
  void remoteCipDisconnected(PortNumber port, const Uid& cip, const WideName& name) override;
  void multipleCipsConnected(PortNumber port, const std::vector<CipEntry>& cips,
                             bool last) override;
  void multipleRemoteCipsDisconnected(PortNumber port, const std::vector<CipEntry>& cips,
                                      bool last) override;
  void cipNameChanged(PortNumber port, const Uid& cip, const WideName& newName,
                      const WideName& oldName, const Uid& kiv) override;

 private:
  // The bodies of the public operations; mutex_ is held.
  void announceCip(PortNumber port, const Uid& cip, const WideName& name, bool on) REQUIRES(mutex_);
  void announceCips(const std::vector<CipEntry>& cips, bool on, bool last) REQUIRES(mutex_);
  // Device loss.
  void lose(PortNumber port) REQUIRES(mutex_);
  void keepBiosCip(PortNumber port, const Uid& cip) REQUIRES(mutex_);
  void cleanUpByFamily(PortNumber port, const Uid& device) REQUIRES(mutex_);
  // Route removals to the far ends of the routes over a lost server port
  // (side 0) or user port (side 1).
  enum Side { SERVER_SIDE = 0, USER_SIDE = 1 };
  void informSwitchedDevices(PortNumber port, Side side) REQUIRES(mutex_);
  void removeRoutesOfInput(PortNumber serverPort, PortNumber input, const Uid& cip,
                           const Uid& server) REQUIRES(mutex_);
  // Pods with either bit are told which stations' routes went.
  static constexpr uint32_t kRouteRemoveCapabilities = 4 | 8;
  bool hasRemoveCapabilities(PortNumber cipPort) REQUIRES(mutex_);
  void internalCipCleanUp(const Uid& cip, PortNumber port) REQUIRES(mutex_);
  void internalKivCleanUp(const Uid& kiv, PortNumber port) REQUIRES(mutex_);
  void internalZorCleanUp(const Uid& zor, PortNumber port) REQUIRES(mutex_);
  void remoteCipsDisconnected(PortNumber port, const std::vector<CipEntry>& cips, bool last)
      REQUIRES(mutex_);
  bool knownPodReported(PortNumber port, PortNumber remotePort, const Uid& cip) REQUIRES(mutex_);
  // tidyUp when the port's link is in state BIOS or the port no longer
  // reads connected; whether it ran.
  bool tidyUpIfStale(PortNumber port, const Uid& cip) REQUIRES(mutex_);
  void tidyUp(PortNumber port, const Uid& cip) REQUIRES(mutex_);
  void tidyUpBiosPortOfOtherPod(PortNumber port, const Uid& cip) REQUIRES(mutex_);
  bool askStationAgain(PortNumber port, const Uid& kiv) REQUIRES(mutex_);
  void nameReported(const char* family, PortNumber port, WideName name, bool announce)
      REQUIRES(mutex_);
  void refuse(PortNumber port, const char* what, const Uid& uid) REQUIRES(mutex_);
  void sendToManagement(const Uid& device, const WideName& name, bool on, PortNumber port,
                        PortNumber remotePort) REQUIRES(mutex_);
  void sendToSnmpAgent(const Uid& device, const WideName& name, bool on, PortNumber port,
                       PortNumber remotePort) REQUIRES(mutex_);

  DynamicDB& db_;
  PortScanner& scanner_;
  LinkStatus& links_;
  RouteHandler& routes_;
  PaxonHandlerZor& sender_;
  MutexObject mutex_;  // see Locks above
  std::atomic<bool> initialScan_{false};
};
