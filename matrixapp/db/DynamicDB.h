// The switch's live picture of what is connected to it: one Link per
// occupied port, one Device per connected unit, the crosspoint routes, the
// server pods reachable through other switches, the stations using links and
// the users logged in. Starts empty and is never stored.
//
// Every operation takes the one non-recursive lock for its whole run, so a
// caller sees each operation whole; callers get values and copies, never a
// Link or Device of the database. Operations report failure by their result
// (false, 0, -1, an invalid Uid, an empty name, null).
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "matrixapp/base/Mutex.h"
#include "matrixapp/base/Uid.h"
#include "matrixapp/base/WideName.h"
#include "matrixapp/db/CipEntry.h"
#include "matrixapp/db/Link.h"
#include "matrixapp/db/SystemInformation.h"

class DynamicDB {
 public:
  // Side selectors of the switch port lists.
  enum Side { CIP_SIDE = 1, KIV_SIDE = 2, EITHER_SIDE = 4 };
  // Device families the database files Links under.
  enum Family {
    CIP = static_cast<int>(DeviceFamily::SERVER_POD),
    ZOR = static_cast<int>(DeviceFamily::SWITCH),
    KIV = static_cast<int>(DeviceFamily::USER_STATION),
  };

  // The database main() installed once the device information was read.
  static DynamicDB& instance();
  static DynamicDB* install(DynamicDB* db);

  DynamicDB(int numKivPorts, int numCipPorts);
  DynamicDB(const DynamicDB&) = delete;
  DynamicDB& operator=(const DynamicDB&) = delete;
  ~DynamicDB();

  bool isFullyInitialized(int expected);

  // Registering and removing devices.
  bool addConnectedCip(int port, int remotePort, const Uid& cip);
  bool addConnectedKiv(int port, int remotePort, const Uid& kiv);
  bool addConnectedZor(int port, int remotePort, const Uid& zor);
  bool removeConnectedCip(int port) { return removeConnectedDevice(port, CIP); }
  bool removeConnectedKiv(int port) { return removeConnectedDevice(port, KIV); }
  bool removeConnectedZor(int port) { return removeConnectedDevice(port, ZOR); }
  bool removeConnectedDevice(int port, int family);
  bool removePort(int port);

  // Per port.
  bool isPortConnected(int port);
  int getLinkState(int port);
  void setLinkState(int port, int state);
  int getRemotePort(int port);
  int getLinkCount(int port);
  void setLinkCount(int port, int count);
  bool isLinkInUse(int port);
  bool incrementLinkCount(int port) { return changeLinkCount(port, +1); }
  bool decrementLinkCount(int port) { return changeLinkCount(port, -1); }
  bool changeLinkCount(int port, int delta);
  Uid getLinkUid(int port);
  Uid getLinkHolderUid(int port) { return getLinkUid(port); }
  void setLinkUid(int port, const Uid& pod);
  Uid getDeviceUid(int port);
  int getDeviceType(int port);
  WideName getDeviceName(int port);
  bool setDeviceNameByPort(int port, const WideName& name);
  // A copy the caller owns; null when the port has no Link.
  std::unique_ptr<SystemInformation> getSystemInformation(int port);
  bool setSystemInformation(int port, const SystemInformation& info);
  uint32_t getCapabilities(int port);
  // type 1 application version, 2 board revision, 3 boot version.
  uint32_t getDeviceRevision(int port, int type);
  bool isMdmCip(int port);
  int getDeviceLinkCount(int port);

  // By Uid.
  bool isCipConnected(const Uid& uid);
  bool isKivConnected(const Uid& uid);
  bool isZorConnected(const Uid& uid);
  int getPortByUid(const Uid& uid);
  int getBiosPortByUid(const Uid& uid);
  int getCipPortInUse(const Uid& cip);
  int getZorLinkCount(const Uid& zor);
  WideName getDeviceNameByUid(const Uid& uid);
  bool setDeviceNameByUid(const Uid& uid, const WideName& name);
  uint32_t getCapabilitiesByUid(const Uid& uid);
  int getPathCount(const Uid& cip, int port);
  int getKivPortByName(const WideName& name);

  // Port lists.
  std::vector<int> getKivPorts();
  std::vector<int> getZorPorts() { return collectZorPorts(true, EITHER_SIDE); }
  std::vector<int> getZorKivSidePorts() { return collectZorPorts(true, KIV_SIDE); }
  std::vector<int> getZorCipSidePorts() { return collectZorPorts(true, CIP_SIDE); }
  std::vector<int> getAllZorCipSidePorts() { return collectZorPorts(false, CIP_SIDE); }
  // Deep copies, ascending ports, of every Link to a pod, switch or station.
  std::vector<std::unique_ptr<Link>> getLinkList();
  bool isKivSidePort(int port) const { return port >= 1 && port <= numKivPorts_; }
  bool isCipSidePort(int port) const { return port >= 129 && port <= lastCipPort_; }
  int numKivPorts() const { return numKivPorts_; }
  int numCipPorts() const { return lastCipPort_ - 128; }

  // Remote server pods, reported by neighbouring switches.
  bool remoteCipConnected(int port, const Uid& cip, const WideName& name);
  bool remoteCipDisconnected(int port, const Uid& cip);
  std::vector<CipEntry> detachRemoteCipsOfZor(const Uid& zor);
  std::vector<CipEntry> getRemoteCipsOfZor(const Uid& zor);
  bool isRemoteCip(const Uid& uid);
  bool isRemoteCipReachableVia(int port, const Uid& cip);
  void setRemoteCipName(const Uid& uid, const WideName& name);
  std::vector<CipEntry> getRemoteCipNames();
  std::vector<CipEntry> getAllKnownCips();
  void getServerList(std::vector<WideName>& names, std::vector<Uid>& uids);

  // The crosspoint routes: station-side port to server-side port.
  void addSwitch(int kivPort, int cipPort);
  void removeSwitch(int kivPort);
  int getSwitchedCipPort(int kivPort);
  std::vector<int> getKivPortsSwitchedTo(int cipPort);
  bool isKivPortSwitched(int kivPort);
  bool isCipPortSwitched(int cipPort);

  // Stations using server-side links.
  bool addKivUsingLink(const Uid& kiv, int kivPort, int cipPort);
  bool removeKivUsingLink(const Uid& kiv);
  int removeAllKivsUsingLink(int kivPort);
  bool isKivUsingLink(const Uid& kiv, int cipPort);
  std::vector<Uid> getKivsUsingPort(int kivPort);
  Uid getKivUsingLinkPort(int cipPort);

  // Users logged in, by station-side port.
  bool addUserLoggedIn(int port, const WideName& user);
  bool removeUserLoggedIn(int port);
  std::vector<int> getPortsOfUser(const WideName& user);

  void setCommissioning(bool on);
  bool isCommissioning();

 private:
  using LinkMultimap = std::multimap<Uid, Link*>;
  struct KivUsingLink {
    int kivPort;
    Link* link;
  };

  // The ports of switch Links on `side`, under the lock.
  std::vector<int> collectZorPorts(bool onePerSwitch, int side) EXCLUDES(mutex_);

  // Internal operations, under the lock.
  Link* findLink(int port) const REQUIRES(mutex_);
  bool setLinkIfFree(int port, std::unique_ptr<Link>& link) REQUIRES(mutex_);
  Link* findLinkByUid(const Uid& uid) const REQUIRES(mutex_);
  Link* findCipLink(const Uid& cip) const REQUIRES(mutex_);
  bool isPortOnSide(int port, int side) const REQUIRES(mutex_);
  void addPortIfOnSide(std::vector<int>& ports, const Link* link, int side) const REQUIRES(mutex_);
  bool addConnected(int port, int remotePort, const Uid& uid, LinkMultimap& map, bool shareDevice)
      REQUIRES(mutex_);
  LinkMultimap* mapOfFamily(int family) REQUIRES(mutex_);
  static void eraseLinkFrom(LinkMultimap& map, const Link* link);
  void eraseRoutesThrough(const Device* zor) REQUIRES(mutex_);
  void eraseKivsUsing(const Link* link) REQUIRES(mutex_);
  void traceUids(const char* title, const LinkMultimap& map) const REQUIRES(mutex_);

  Mutex mutex_;
  std::map<int, std::unique_ptr<Link>> portTable_ GUARDED_BY(mutex_);
  // The owner of every Device.
  std::map<const Device*, std::unique_ptr<Device>> devices_ GUARDED_BY(mutex_);
  std::map<Uid, WideName> remoteCipNames_ GUARDED_BY(mutex_);
  std::multimap<Uid, Device*> remoteRoutes_ GUARDED_BY(mutex_);
  LinkMultimap connectedCips_ GUARDED_BY(mutex_);
  LinkMultimap connectedKivs_ GUARDED_BY(mutex_);
  LinkMultimap connectedZors_ GUARDED_BY(mutex_);
  std::map<int, int> switchTable_ GUARDED_BY(mutex_);
  std::map<Uid, KivUsingLink> kivsUsingLinks_ GUARDED_BY(mutex_);
  std::map<int, WideName> usersLoggedIn_ GUARDED_BY(mutex_);
  bool commissioning_ GUARDED_BY(mutex_) = false;
  const int numKivPorts_;
  const int lastCipPort_;
};
