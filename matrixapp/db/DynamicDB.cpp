/*
 * Keeps tables of Links, Devices and routes in step under one lock. Adding a unit puts a Link in
 * portTable_ and, where needed, a Device in devices_, then files a raw Link pointer by Uid; later
 * calls find the Link by port or by Uid and read or change it and its Device. The Uid indexes,
 * remoteRoutes_ and kivsUsingLinks_ own nothing, so their entries have to go before the Link or
 * Device they point to, an order removePort() follows. Helpers without a Lock rely on the
 * caller's, and a method that locks must not call another that does.
 */
#include "matrixapp/db/DynamicDB.h"

#include <algorithm>
#include <sstream>

#include "matrixapp/base/Debug.h"
#include "matrixapp/base/Installed.h"

namespace {

using Lock = MutexLock;

const char* const kUnnamedDevice = "Unnamed Device";

// A local pod is announced only once it has a real name and firmware.
bool isAnnounceable(const Device& device) {
  return device.name() != WideName(kUnnamedDevice) &&
         device.systemInformation().applicationVersion() != 0;
}

}  // namespace

DynamicDB& DynamicDB::instance() { return Installed<DynamicDB>::getOrDie("DynamicDB"); }

DynamicDB* DynamicDB::install(DynamicDB* db) { return Installed<DynamicDB>::exchange(db); }

// Server-side ports are numbered from 129, so 8 of them give a lastCipPort_ of 136, and
// numCipPorts() gets the 8 back by subtracting 128.
DynamicDB::DynamicDB(int numKivPorts, int numCipPorts)
    : numKivPorts_(numKivPorts), lastCipPort_(128 + numCipPorts) {}

DynamicDB::~DynamicDB() {
  // Links first: their destructors lower the counts of the Devices.
  portTable_.clear();
}

// Needs exactly `expected` occupied ports, each with a Device whose name and system information
// have both been set; one port too many fails just like one too few. With `expected` 0 an empty
// table passes, since all_of() is true for an empty range.
bool DynamicDB::isFullyInitialized(int expected) {
  Lock lock(mutex_);
  if (static_cast<int>(portTable_.size()) == expected) {
    bool all = std::all_of(portTable_.begin(), portTable_.end(), [](const auto& entry) {
      return entry.second->device() && entry.second->device()->isFullyKnown();
    });
    if (all) return true;
  }
  DIAG_IF(DYNAMIC_DATABASE) << "DynamicDB::isFullyInitialized() - Map size is "
                            << portTable_.size();
  return false;
}

// ---- registering and removing ------------------------------------------

bool DynamicDB::addConnectedCip(int port, int remotePort, const Uid& cip) {
  Lock lock(mutex_);
  if (!addConnected(port, remotePort, cip, connectedCips_, true)) {
    DIAG_IF(DYNAMIC_DATABASE) << "DynamicDB::addConnectedCip - "
                              << "a cip already exists with UID: " << cip;
    return false;
  }
  traceUids("DynamicDB::addConnectedCip() - Connected cips are now: ", connectedCips_);
  return true;
}

// A station is filed with one Link: a Uid already in connectedKivs_ is refused even on another
// port, so there is never a Device to share.
bool DynamicDB::addConnectedKiv(int port, int remotePort, const Uid& kiv) {
  Lock lock(mutex_);
  if (connectedKivs_.count(kiv)) return false;
  if (!addConnected(port, remotePort, kiv, connectedKivs_, false)) {
    traceUids("DynamicDB::addConnectedKiv() - Kiv already exists with uid ", connectedKivs_);
    return false;
  }
  traceUids("DynamicDB::addConnectedKiv - Ok connected kivs are : ", connectedKivs_);
  return true;
}

// The family test matters for removal: removePort() picks the index to clean from the Uid's
// family, so a Uid of another family filed here would leave a dangling Link pointer behind.
bool DynamicDB::addConnectedZor(int port, int remotePort, const Uid& zor) {
  Lock lock(mutex_);
  if (zor.family() != DeviceFamily::SWITCH) {
    DIAG_IF(CRITICAL_ERRORS) << "DynamicDB::addConnectedZor - trying to "
                             << "add a Non-Zor to the connected Zor list: " << zor;
    return false;
  }
  return addConnected(port, remotePort, zor, connectedZors_, true);
}

// Fails only when the port already has a Link, and then leaves the tables as they were.
bool DynamicDB::addConnected(int port, int remotePort, const Uid& uid, LinkMultimap& map,
                             bool shareDevice) {
  Device* device = nullptr;
  // Declared before `link`, so on the early return the Link is destroyed first and its destructor
  // still finds the Device alive.
  std::unique_ptr<Device> made;
  auto first = map.find(uid);
  if (shareDevice && first != map.end()) {
    device = first->second->device();
  } else {
    made = std::make_unique<Device>(uid);
    device = made.get();
  }
  auto link = std::make_unique<Link>(port, remotePort, device);
  Link* stored = link.get();
  if (!setLinkIfFree(port, link)) return false;  // link and a made Device go
  // std::move() by itself moves nothing, so made.get() still yields the address for the key.
  // `made` is null when the Device is shared, as devices_ already owns it.
  if (made) devices_.emplace(made.get(), std::move(made));
  map.emplace(uid, stored);
  return true;
}

// The family arrives as a plain int, so a value outside the three is possible and gives null,
// which the caller has to test.
DynamicDB::LinkMultimap* DynamicDB::mapOfFamily(int family) {
  switch (family) {
    case CIP:
      return &connectedCips_;
    case KIV:
      return &connectedKivs_;
    case ZOR:
      return &connectedZors_;
    default:
      return nullptr;
  }
}

// Compares pointers instead of looking up the Uid, because one Uid can have several Links and just
// this one must go. Each step continues from the iterator erase() returns, as the erased one is no
// longer valid.
void DynamicDB::eraseLinkFrom(LinkMultimap& map, const Link* link) {
  for (auto it = map.begin(); it != map.end();) {
    it = it->second == link ? map.erase(it) : std::next(it);
  }
}

// Takes the Link out of the family index only. It stays in portTable_, so the port still counts as
// connected and searches through findLinkByUid() still find the unit until removePort() is called.
// The result is true even if the Link was not in that index.
bool DynamicDB::removeConnectedDevice(int port, int family) {
  Lock lock(mutex_);
  Link* link = findLink(port);
  LinkMultimap* map = mapOfFamily(family);
  if (!link) {
    DIAG_IF(CRITICAL_ERRORS) << "DynamicDB::removeConnectedDevice - failed for Port 0x" << std::hex
                             << port;
    return false;
  }
  if (!map) return false;
  eraseLinkFrom(*map, link);
  return true;
}

void DynamicDB::eraseRoutesThrough(const Device* zor) {
  for (auto it = remoteRoutes_.begin(); it != remoteRoutes_.end();) {
    it = it->second == zor ? remoteRoutes_.erase(it) : std::next(it);
  }
}

void DynamicDB::eraseKivsUsing(const Link* link) {
  for (auto it = kivsUsingLinks_.begin(); it != kivsUsingLinks_.end();) {
    it = it->second.link == link ? kivsUsingLinks_.erase(it) : std::next(it);
  }
}

// Takes a port apart in an order that leaves no dangling pointers: index entry and routes first,
// then the stations using the Link, then the Link, and last the Device if no other Link leads to
// it. switchTable_ and usersLoggedIn_ are keyed by port number and are not touched.
bool DynamicDB::removePort(int port) {
  Lock lock(mutex_);
  auto entry = portTable_.find(port);
  if (entry == portTable_.end()) return false;
  // Moved out so that the Link outlives its table entry; its address is still needed to find it in
  // the other tables.
  std::unique_ptr<Link> link = std::move(entry->second);
  portTable_.erase(entry);
  Device* device = link->device();
  switch (static_cast<int>(device->uid().family())) {
    case ZOR:
      eraseLinkFrom(connectedZors_, link.get());
      // The Link being removed is still counted here, so 1 means it is the last one to this
      // switch. With a count of 2 the routes stay, as the switch can be reached through the other
      // Link.
      if (device->linkCount() == 1) eraseRoutesThrough(device);
      break;
    case CIP:
      eraseLinkFrom(connectedCips_, link.get());
      break;
    case KIV:
      eraseLinkFrom(connectedKivs_, link.get());
      break;
    default:
      break;
  }
  eraseKivsUsing(link.get());
  // Destroying the Link lowers the count of its Device, so the test for 0 has to come after it.
  // `device` is still valid because devices_ owns it.
  link.reset();
  if (device->linkCount() == 0) devices_.erase(device);
  return true;
}

// ---- per port -----------------------------------------------------------

Link* DynamicDB::findLink(int port) const {
  auto it = portTable_.find(port);
  return it == portTable_.end() ? nullptr : it->second.get();
}

// `link` is moved from only on success, so a refused Link stays with the caller.
bool DynamicDB::setLinkIfFree(int port, std::unique_ptr<Link>& link) {
  if (portTable_.count(port)) return false;
  portTable_.emplace(port, std::move(link));
  return true;
}

bool DynamicDB::isPortConnected(int port) {
  Lock lock(mutex_);
  return findLink(port) != nullptr;
}

int DynamicDB::getLinkState(int port) {
  Lock lock(mutex_);
  Link* link = findLink(port);
  return link ? link->state() : 0;
}

void DynamicDB::setLinkState(int port, int state) {
  Lock lock(mutex_);
  if (Link* link = findLink(port)) link->setState(state);
}

int DynamicDB::getRemotePort(int port) {
  Lock lock(mutex_);
  Link* link = findLink(port);
  return link ? link->remotePort() : 0;
}

// The result for a port without a Link is -1, since 0 is the count of a Link that has no users.
int DynamicDB::getLinkCount(int port) {
  Lock lock(mutex_);
  Link* link = findLink(port);
  return link ? link->userCount() : -1;
}

void DynamicDB::setLinkCount(int port, int count) {
  Lock lock(mutex_);
  if (Link* link = findLink(port)) link->setUserCount(count);
}

bool DynamicDB::isLinkInUse(int port) {
  Lock lock(mutex_);
  Link* link = findLink(port);
  return link && link->userCount() != 0;
}

// Only the sign of `delta` matters: a negative one goes to Link::release(), whose result is passed
// on, and anything else, 0 included, adds one user and marks the Link USED.
bool DynamicDB::changeLinkCount(int port, int delta) {
  Lock lock(mutex_);
  Link* link = findLink(port);
  if (!link) return false;
  if (delta < 0) return link->release();
  link->setUserCount(link->userCount() + 1);
  link->setState(USED);
  return true;
}

// Returns the Uid that setLinkUid() stored on the Link, not that of the unit at the far end, which
// getDeviceUid() gives.
Uid DynamicDB::getLinkUid(int port) {
  Lock lock(mutex_);
  Link* link = findLink(port);
  return link ? link->routeUid() : Uid();
}

void DynamicDB::setLinkUid(int port, const Uid& pod) {
  Lock lock(mutex_);
  if (Link* link = findLink(port)) link->setRouteUid(pod);
}

Uid DynamicDB::getDeviceUid(int port) {
  Lock lock(mutex_);
  Link* link = findLink(port);
  return link ? link->device()->uid() : Uid();
}

int DynamicDB::getDeviceType(int port) {
  Lock lock(mutex_);
  Link* link = findLink(port);
  return link ? static_cast<int>(link->device()->uid().family()) : 0;
}

WideName DynamicDB::getDeviceName(int port) {
  Lock lock(mutex_);
  Link* link = findLink(port);
  return link ? link->device()->name() : WideName();
}

bool DynamicDB::setDeviceNameByPort(int port, const WideName& name) {
  Lock lock(mutex_);
  Link* link = findLink(port);
  if (!link) return false;
  link->device()->setName(name);
  return true;
}

std::unique_ptr<SystemInformation> DynamicDB::getSystemInformation(int port) {
  Lock lock(mutex_);
  Link* link = findLink(port);
  if (!link) return nullptr;
  return std::make_unique<SystemInformation>(link->device()->systemInformation());
}

bool DynamicDB::setSystemInformation(int port, const SystemInformation& info) {
  Lock lock(mutex_);
  Link* link = findLink(port);
  if (!link) return false;
  link->device()->setSystemInformation(info);
  return true;
}

uint32_t DynamicDB::getCapabilities(int port) {
  Lock lock(mutex_);
  Link* link = findLink(port);
  return link ? link->device()->systemInformation().capabilities() : 0;
}

// The type is tested before the Link, so an unsupported one is reported even for an empty port. A
// result of 0 can mean a bad type, an empty port or a stored value of 0.
uint32_t DynamicDB::getDeviceRevision(int port, int type) {
  Lock lock(mutex_);
  Link* link = findLink(port);
  if (type < 1 || type > 3) {
    Diag() << "DynamicDB::getDeviceRevision: unsupported revision type: " << type;
    return 0;
  }
  if (!link) return 0;
  const SystemInformation& info = link->device()->systemInformation();
  switch (type) {
    case 1:
      return info.applicationVersion();
    case 2:
      return info.board();
    default:
      return info.bootVersion();
  }
}

// The family, the capability bit and the serverSide() minimum must all hold. Capabilities of 6
// pass the bit test, since 6 & 4 is 4, while 3 fails it.
bool DynamicDB::isMdmCip(int port) {
  Lock lock(mutex_);
  Link* link = findLink(port);
  if (!link) return false;
  const Device& device = *link->device();
  const SystemInformation& info = device.systemInformation();
  return device.uid().family() == DeviceFamily::SERVER_POD && (info.capabilities() & 4) &&
         info.serverSide() >= 2;
}

// Counts the Links that lead to the Device, whereas getLinkCount() counts the users of this port's
// Link.
int DynamicDB::getDeviceLinkCount(int port) {
  Lock lock(mutex_);
  Link* link = findLink(port);
  return link ? link->device()->linkCount() : 0;
}

// ---- by Uid ---------------------------------------------------------------

bool DynamicDB::isCipConnected(const Uid& uid) {
  Lock lock(mutex_);
  return connectedCips_.count(uid) != 0;
}

bool DynamicDB::isKivConnected(const Uid& uid) {
  Lock lock(mutex_);
  return connectedKivs_.count(uid) != 0;
}

bool DynamicDB::isZorConnected(const Uid& uid) {
  Lock lock(mutex_);
  return connectedZors_.count(uid) != 0;
}

// Walks portTable_ in ascending port order, so a unit with several Links is represented by its
// lowest port.
Link* DynamicDB::findLinkByUid(const Uid& uid) const {
  for (const auto& entry : portTable_) {
    if (entry.second->device()->uid() == uid) return entry.second.get();
  }
  return nullptr;
}

Link* DynamicDB::findCipLink(const Uid& cip) const {
  auto it = connectedCips_.find(cip);
  return it == connectedCips_.end() ? nullptr : it->second;
}

int DynamicDB::getPortByUid(const Uid& uid) {
  Lock lock(mutex_);
  Link* link = findLinkByUid(uid);
  return link ? link->localPort() : 0;
}

int DynamicDB::getBiosPortByUid(const Uid& uid) {
  Lock lock(mutex_);
  Link* link = findLinkByUid(uid);
  return link && link->state() == BIOS ? link->localPort() : 0;
}

// Prefers a Link in state USED: for a pod on ports 130 and 131 with only 131 USED, the result is
// 131. With none USED it falls back to the lowest port, here 130, or to 0 when no Link leads to
// the pod.
int DynamicDB::getCipPortInUse(const Uid& cip) {
  Lock lock(mutex_);
  auto range = connectedCips_.equal_range(cip);
  for (auto it = range.first; it != range.second; ++it) {
    if (it->second->state() == USED) return it->second->localPort();
  }
  Link* link = findLinkByUid(cip);
  return link ? link->localPort() : 0;
}

// The result is capped, so 300 Links would be reported as 255.
int DynamicDB::getZorLinkCount(const Uid& zor) {
  Lock lock(mutex_);
  return static_cast<int>(std::min<size_t>(connectedZors_.count(zor), 255));
}

WideName DynamicDB::getDeviceNameByUid(const Uid& uid) {
  Lock lock(mutex_);
  Link* link = findLinkByUid(uid);
  return link ? link->device()->name() : WideName();
}

bool DynamicDB::setDeviceNameByUid(const Uid& uid, const WideName& name) {
  Lock lock(mutex_);
  Link* link = findLinkByUid(uid);
  if (!link) return false;
  link->device()->setName(name);
  return true;
}

uint32_t DynamicDB::getCapabilitiesByUid(const Uid& uid) {
  Lock lock(mutex_);
  Link* link = findLinkByUid(uid);
  return link ? link->device()->systemInformation().capabilities() : 0;
}

// Adds the Links of the unit on `port` to the remote routes of the pod, less one if the Link on
// the pod's lowest port is in state BIOS. With 2 Links, that one in BIOS, and 1 remote route, this
// gives 2 - 1 + 1 = 2. Port 0 leaves the first term out.
int DynamicDB::getPathCount(const Uid& cip, int port) {
  Lock lock(mutex_);
  int paths = 0;
  if (port != 0) {
    if (Link* link = findLink(port)) paths = link->device()->linkCount();
  }
  Link* first = findLinkByUid(cip);
  if (first && first->state() == BIOS) --paths;
  paths += static_cast<int>(remoteRoutes_.count(cip));
  return paths;
}

// Nothing keeps names unique; of several stations with the same name, the first in Uid order is
// returned.
int DynamicDB::getKivPortByName(const WideName& name) {
  Lock lock(mutex_);
  for (const auto& entry : connectedKivs_) {
    if (entry.second->device()->name() == name) return entry.second->localPort();
  }
  return 0;
}

// ---- port lists -----------------------------------------------------------

std::vector<int> DynamicDB::getKivPorts() {
  Lock lock(mutex_);
  std::vector<int> ports;
  for (const auto& entry : connectedKivs_) ports.push_back(entry.second->localPort());
  return ports;
}

// EITHER_SIDE accepts any port, even one outside both ranges, while an unknown selector accepts
// none.
bool DynamicDB::isPortOnSide(int port, int side) const {
  switch (side) {
    case EITHER_SIDE:
      return true;
    case CIP_SIDE:
      return isCipSidePort(port);
    case KIV_SIDE:
      return isKivSidePort(port);
    default:
      return false;
  }
}

void DynamicDB::addPortIfOnSide(std::vector<int>& ports, const Link* link, int side) const {
  int port = link->localPort();
  if (!isPortOnSide(port, side)) return;
  // Ports in use come first, the last one found first.
  if (link->userCount() > 0) {
    // With 129 idle and 130 and 131 in use, met in that order, the list ends up as 131, 130, 129.
    ports.insert(ports.begin(), port);
  } else {
    ports.push_back(port);
  }
}

std::vector<int> DynamicDB::collectZorPorts(bool onePerSwitch, int side) {
  Lock lock(mutex_);
  std::vector<int> ports;
  const Uid* previous = nullptr;
  for (const auto& entry : connectedZors_) {
    // A multimap keeps equal Uids next to each other, so comparing with the previous key is enough
    // to spot a further Link to the same switch. `previous` points at a key inside the map, which
    // stays in place while the lock is held.
    bool seen = previous && *previous == entry.first;
    previous = &entry.first;
    if (onePerSwitch && seen) continue;
    addPortIfOnSide(ports, entry.second, side);
  }
  return ports;
}

// The copies are made while the lock is held, so together they show one moment.
std::vector<std::unique_ptr<Link>> DynamicDB::getLinkList() {
  Lock lock(mutex_);
  std::vector<std::unique_ptr<Link>> links;
  for (const auto& entry : portTable_) {
    auto family = static_cast<int>(entry.second->device()->uid().family());
    if (family == CIP || family == ZOR || family == KIV)
      links.push_back(std::make_unique<Link>(*entry.second));
  }
  return links;
}

// ---- remote server pods -------------------------------------------------

bool DynamicDB::remoteCipConnected(int port, const Uid& cip, const WideName& name) {
  Lock lock(mutex_);
  Link* link = findLink(port);
  if (!link) return false;
  Device* zor = link->device();
  if (!zor) {
    DIAG_IF(DYNAMIC_DATABASE) << "DynamicDB::remoteCipConnected  -"
                              << "  no Zor Device for Cip " << cip;
    return false;
  }
  remoteCipNames_.emplace(cip, name);  // an existing name stays
  auto range = remoteRoutes_.equal_range(cip);
  for (auto it = range.first; it != range.second; ++it) {
    // Compared by Uid, so reports arriving over several Links to one switch give a single route.
    if (it->second->uid() == zor->uid()) return true;
  }
  remoteRoutes_.emplace(cip, zor);
  return true;
}

// Drops the route through the unit on `port` and tells whether another one still leads to the pod,
// whose name goes with the last route. The result is also false for a port without a Link, but
// then nothing is changed.
bool DynamicDB::remoteCipDisconnected(int port, const Uid& cip) {
  Lock lock(mutex_);
  Link* link = findLink(port);
  if (!link) return false;
  bool stillReachable = false;
  auto range = remoteRoutes_.equal_range(cip);
  // Erasing from a multimap leaves the other iterators valid, so range.second can still end the
  // loop.
  for (auto it = range.first; it != range.second;) {
    if (it->second == link->device()) {
      it = remoteRoutes_.erase(it);
    } else {
      stillReachable = true;
      ++it;
    }
  }
  if (!stillReachable) remoteCipNames_.erase(cip);
  return stillReachable;
}

// Sorts the pods behind this switch into two groups. A pod that also has a route through another
// switch just loses this one; a pod without such a route is returned, and its route and name stay
// stored. If one pod is reached through switches 1 and 2 and another through 1 alone, a call for
// switch 1 erases a route of the former and returns the latter.
std::vector<CipEntry> DynamicDB::detachRemoteCipsOfZor(const Uid& zor) {
  Lock lock(mutex_);
  std::vector<CipEntry> gone;
  for (auto it = remoteRoutes_.begin(); it != remoteRoutes_.end();) {
    if (it->second->uid() != zor) {
      ++it;
      continue;
    }
    auto range = remoteRoutes_.equal_range(it->first);
    bool elsewhere = std::any_of(range.first, range.second,
                                 [&](const auto& route) { return route.second->uid() != zor; });
    if (elsewhere) {
      it = remoteRoutes_.erase(it);
      continue;
    }
    auto name = remoteCipNames_.find(it->first);
    if (name != remoteCipNames_.end()) gone.push_back({it->first, name->second});
    ++it;
  }
  return gone;
}

// Unlike detachRemoteCipsOfZor(), this changes nothing and also lists pods that have routes
// through other switches. A pod without a stored name is left out.
std::vector<CipEntry> DynamicDB::getRemoteCipsOfZor(const Uid& zor) {
  Lock lock(mutex_);
  std::vector<CipEntry> cips;
  for (const auto& route : remoteRoutes_) {
    if (route.second->uid() != zor) continue;
    auto name = remoteCipNames_.find(route.first);
    if (name != remoteCipNames_.end()) cips.push_back({route.first, name->second});
  }
  return cips;
}

// Asks the name table, so a pod entered by setRemoteCipName() counts even without a route.
bool DynamicDB::isRemoteCip(const Uid& uid) {
  Lock lock(mutex_);
  return remoteCipNames_.count(uid) != 0;
}

// Needs both a stored name and a route. Switches are compared by Uid, so each port leading to the
// same switch gives the same answer.
bool DynamicDB::isRemoteCipReachableVia(int port, const Uid& cip) {
  Lock lock(mutex_);
  Link* link = findLink(port);
  if (!link || !remoteCipNames_.count(cip)) return false;
  auto range = remoteRoutes_.equal_range(cip);
  return std::any_of(range.first, range.second, [&](const auto& route) {
    return route.second->uid() == link->device()->uid();
  });
}

// Replaces a stored name, or adds the pod if it has none yet, without creating a route.
void DynamicDB::setRemoteCipName(const Uid& uid, const WideName& name) {
  Lock lock(mutex_);
  remoteCipNames_[uid] = name;
}

std::vector<CipEntry> DynamicDB::getRemoteCipNames() {
  Lock lock(mutex_);
  std::vector<CipEntry> cips;
  for (const auto& entry : remoteCipNames_) cips.push_back({entry.first, entry.second});
  return cips;
}

// Remote pods come first, then the local ones that pass isAnnounceable(). The second walk goes
// over Links, so a local pod with two of them appears twice.
std::vector<CipEntry> DynamicDB::getAllKnownCips() {
  Lock lock(mutex_);
  std::vector<CipEntry> cips;
  for (const auto& entry : remoteCipNames_) cips.push_back({entry.first, entry.second});
  for (const auto& entry : connectedCips_) {
    const Device& device = *entry.second->device();
    if (isAnnounceable(device)) {
      cips.push_back({entry.first, device.name()});
    } else if (Debug::on(DYNAMIC_DATABASE) &&
               device.systemInformation().applicationVersion() == 0) {
      Diag() << "DynamicDB::getAllKnownCips() - Not sending " << entry.first
             << " it has no Firmware";
    }
  }
  return cips;
}

// Appends to both vectors in step without clearing them, so names[i] belongs to uids[i] as long as
// the caller passes vectors of equal length. Local pods come first here, the reverse of
// getAllKnownCips().
void DynamicDB::getServerList(std::vector<WideName>& names, std::vector<Uid>& uids) {
  Lock lock(mutex_);
  DIAG_IF(DYNAMIC_DATABASE) << "DynamicDB::getServerList() - "
                            << " LocalCipList contains " << connectedCips_.size()
                            << " RemoteCipList contains " << remoteCipNames_.size();
  for (const auto& entry : connectedCips_) {
    const Device& device = *entry.second->device();
    if (!isAnnounceable(device)) continue;
    names.push_back(device.name());
    uids.push_back(entry.first);
  }
  for (const auto& entry : remoteCipNames_) {
    names.push_back(entry.second);
    uids.push_back(entry.first);
  }
}

// ---- crosspoint routes ----------------------------------------------------

void DynamicDB::addSwitch(int kivPort, int cipPort) {
  Lock lock(mutex_);
  switchTable_.emplace(kivPort, cipPort);  // an existing entry stays
}

void DynamicDB::removeSwitch(int kivPort) {
  Lock lock(mutex_);
  switchTable_.erase(kivPort);
}

int DynamicDB::getSwitchedCipPort(int kivPort) {
  Lock lock(mutex_);
  auto it = switchTable_.find(kivPort);
  return it == switchTable_.end() ? 0 : it->second;
}

// Each station-side port has at most one route, but several can share a server-side port, so this
// direction takes a full scan.
std::vector<int> DynamicDB::getKivPortsSwitchedTo(int cipPort) {
  Lock lock(mutex_);
  std::vector<int> ports;
  for (const auto& entry : switchTable_) {
    if (entry.second == cipPort) ports.push_back(entry.first);
  }
  return ports;
}

bool DynamicDB::isKivPortSwitched(int kivPort) {
  Lock lock(mutex_);
  return switchTable_.count(kivPort) != 0;
}

bool DynamicDB::isCipPortSwitched(int cipPort) {
  Lock lock(mutex_);
  return std::any_of(switchTable_.begin(), switchTable_.end(),
                     [&](const auto& entry) { return entry.second == cipPort; });
}

// ---- stations using links -------------------------------------------------

bool DynamicDB::addKivUsingLink(const Uid& kiv, int kivPort, int cipPort) {
  Lock lock(mutex_);
  kivsUsingLinks_.erase(kiv);
  Link* link = findLink(cipPort);
  if (!link) return false;
  kivsUsingLinks_[kiv] = KivUsingLink{kivPort, link};
  if (Debug::on(DYNAMIC_DATABASE)) {
    for (const auto& entry : kivsUsingLinks_)
      Diag() << "DynamicDB::addKivUsingLink() - " << entry.first << " Port 0x" << std::hex
             << entry.second.kivPort << " Link 0x" << entry.second.link->localPort();
  }
  return true;
}

bool DynamicDB::removeKivUsingLink(const Uid& kiv) {
  Lock lock(mutex_);
  return kivsUsingLinks_.erase(kiv) != 0;
}

// Matches the station-side port stored with each entry, not the port of the Link. The trace shows
// the full number removed, while the result is capped at 255.
int DynamicDB::removeAllKivsUsingLink(int kivPort) {
  Lock lock(mutex_);
  int removed = 0;
  for (auto it = kivsUsingLinks_.begin(); it != kivsUsingLinks_.end();) {
    if (it->second.kivPort == kivPort) {
      it = kivsUsingLinks_.erase(it);
      ++removed;
    } else {
      ++it;
    }
  }
  DIAG_IF(DYNAMIC_DATABASE) << "DynamicDB::removeAllKivsUsingLink() - Port 0x" << std::hex
                            << kivPort << " removed " << std::dec << removed;
  return std::min(removed, 255);
}

bool DynamicDB::isKivUsingLink(const Uid& kiv, int cipPort) {
  Lock lock(mutex_);
  auto it = kivsUsingLinks_.find(kiv);
  // The stored Link pointer can be followed because removePort() drops these entries before it
  // destroys the Link.
  bool using_ = it != kivsUsingLinks_.end() && it->second.link->localPort() == cipPort;
  DIAG_IF(DYNAMIC_DATABASE) << "DynamicDB::isKivUsingLink() - " << kiv << " Port 0x" << std::hex
                            << cipPort << (using_ ? " yes" : " no");
  return using_;
}

std::vector<Uid> DynamicDB::getKivsUsingPort(int kivPort) {
  Lock lock(mutex_);
  std::vector<Uid> kivs;
  for (const auto& entry : kivsUsingLinks_) {
    if (entry.second.kivPort == kivPort) kivs.push_back(entry.first);
  }
  return kivs;
}

// Several stations can use the same Link; the first in Uid order is returned.
Uid DynamicDB::getKivUsingLinkPort(int cipPort) {
  Lock lock(mutex_);
  for (const auto& entry : kivsUsingLinks_) {
    if (entry.second.link->localPort() == cipPort) return entry.first;
  }
  return Uid();
}

// ---- users logged in ------------------------------------------------------

bool DynamicDB::addUserLoggedIn(int port, const WideName& user) {
  Lock lock(mutex_);
  usersLoggedIn_[port] = user;
  return true;
}

bool DynamicDB::removeUserLoggedIn(int port) {
  Lock lock(mutex_);
  auto it = usersLoggedIn_.find(port);
  if (it == usersLoggedIn_.end()) return false;
  DIAG_IF(DYNAMIC_DATABASE) << "DynamicDB::removeUserLoggedIn() - Port 0x" << std::hex << port
                            << " User " << it->second;
  usersLoggedIn_.erase(it);
  return true;
}

// The same user can be logged in on several ports; they come back in ascending order.
std::vector<int> DynamicDB::getPortsOfUser(const WideName& user) {
  Lock lock(mutex_);
  std::vector<int> ports;
  for (const auto& entry : usersLoggedIn_) {
    if (entry.second == user) ports.push_back(entry.first);
  }
  return ports;
}

void DynamicDB::setCommissioning(bool on) {
  Lock lock(mutex_);
  commissioning_ = on;
}

bool DynamicDB::isCommissioning() {
  Lock lock(mutex_);
  return commissioning_;
}

// Tests the switch first, so no text is built while tracing is off, and then writes the title and
// the Uids in one call.
void DynamicDB::traceUids(const char* title, const LinkMultimap& map) const {
  if (!Debug::on(DYNAMIC_DATABASE)) return;
  std::ostringstream text;
  text << title;
  for (const auto& entry : map) text << "\n" << entry.first;
  writeDiagLine(text.str());
}
