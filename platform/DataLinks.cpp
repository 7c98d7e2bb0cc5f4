/*
 * Runs the unit's end of its port sockets. A listener thread takes peers in and notices them
 * leaving, while reads and writes go straight to the peer's socket on the caller's thread. Both
 * sides meet in the link records, guarded by one mutex that is not held while a thread waits for a
 * peer. A waiting read has an eventfd of its own, signalled when the link's peer or the gate
 * changes, and then looks the peer up again. Peers are held by shared pointer, so a socket stays
 * open until the last call using it lets go. Handles refer back to the hub, which must outlive
 * them.
 */
#include "platform/DataLinks.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "platform/DeviceRequests.h"
#include "platform/StateFile.h"
#include "platform/UnixSocketPath.h"

namespace platform {

namespace {
constexpr int kDefaultReadTimeoutMs = -1;
constexpr int kDefaultWriteTimeoutMs = 1000;
// Every listening socket and peer of a unit, and the listener's control.
constexpr int kMaxEvents = 2 * (DataLinks::kMaxStationLinks + DataLinks::kMaxServerLinks) + 1;
// epoll data: the listener's control, or in the low word a link's index
// times two, plus one for its peer's socket, whose number of the peers
// plugged into the link so far is the high word.
constexpr uint64_t kControlEvent = ~uint64_t{0};

// `data` comes back unchanged with an event and is what tells its source. Without EPOLLET a socket
// stays ready until its cause is dealt with, so what one pass leaves behind shows up in the next.
bool watch(int epollFd, int fd, uint32_t events, uint64_t data) {
  epoll_event event{};
  event.events = events;
  event.data.u64 = data;
  return ::epoll_ctl(epollFd, EPOLL_CTL_ADD, fd, &event) == 0;
}

void unwatch(int epollFd, int fd) {
  epoll_event ignored{};
  ::epoll_ctl(epollFd, EPOLL_CTL_DEL, fd, &ignored);
}

// Adds one to the counter, which makes the eventfd readable. The result can be ignored: the
// descriptor is non-blocking, and a counter too full to take one more is readable already.
void signal(int eventFd) {
  const uint64_t one = 1;
  ssize_t ignored = ::write(eventFd, &one, sizeof one);
  (void)ignored;
}

// One read takes the counter back to zero, so three signals sent before it cause a single wake.
void consume(int eventFd) {
  uint64_t count;
  ssize_t ignored = ::read(eventFd, &count, sizeof count);
  (void)ignored;
}
}  // namespace

// serverSide is written as soon as the prefix fits, before the digits are checked, so the results
// count only when true is returned: "/dev/dlin05" sets serverSide, then fails with number
// untouched.
bool parseLinkDevice(const std::string& name, bool& serverSide, int& number) {
  static const std::string kIn = "/dev/dlin", kOut = "/dev/dlout";
  std::string digits;
  if (name.compare(0, kOut.size(), kOut) == 0) {
    serverSide = false;
    digits = name.substr(kOut.size());
  } else if (name.compare(0, kIn.size(), kIn) == 0) {
    serverSide = true;
    digits = name.substr(kIn.size());
  } else {
    return false;
  }
  if (digits.empty() || digits.size() > 2 ||
      digits.find_first_not_of("0123456789") != std::string::npos ||
      (digits.size() == 2 && digits[0] == '0'))
    return false;
  number = std::stoi(digits);
  return true;
}

// Owns one accepted socket and closes it when the last shared pointer goes. A call in poll or recv
// holds such a pointer, so the descriptor number cannot be closed and reused under it.
struct DataLinks::Peer {
  explicit Peer(int socket) : fd(socket) {}
  ~Peer() { ::close(fd); }
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;
  const int fd;
};

struct DataLinks::Link {
  std::string device;      // "/dev/dlin3"
  std::string socketFile;  // on this machine
  bool serverSide = false;
  int index = 0;  // in DataLinks::links_
  int listenFd = -1;
  // Guarded by DataLinks::lock_.
  std::shared_ptr<Peer> peer;
  uint32_t plugs = 0;  // peers plugged in so far: tells a peer's events from its successor's
  int openCount = 0;
  std::vector<int> waiters;          // eventfds of the open descriptors
  std::vector<int> spareWakeFds;     // of closed descriptors, for the next opens
  std::optional<int> readTimeoutMs;  // the last values set
  std::optional<int> writeTimeoutMs;
};

// One open descriptor of a link.
class LinkHandle : public SimHandle {
 public:
  // wakeFd arrives already registered among the link's waiters by DataLinks::open; the destructor
  // hands it back for reuse instead of closing it.
  LinkHandle(DataLinks& hub, DataLinks::Link& link, int wakeFd)
      : hub_(hub), link_(link), wakeFd_(wakeFd) {}
  ~LinkHandle() override { hub_.closeHandle(link_, wakeFd_); }

  ssize_t read(void* buf, size_t count) override {
    if (count == 0) return 0;
    const bool forever = readTimeoutMs_ < 0;
    // Fixed once, ahead of the loop, so that wake-ups and interruptions do not lengthen the wait.
    const uint64_t deadline =
        forever ? 0
                : ScaledClock::realNowMicros() +
                      hub_.clock_.realMicros(static_cast<uint64_t>(readTimeoutMs_));
    for (;;) {
      // Looked up again on each round, because a wake-up can mean another peer or a switched gate.
      const std::shared_ptr<DataLinks::Peer> peer = hub_.livePeer(link_);
      // poll skips an entry whose descriptor is -1, so without a live peer just the eventfd or the
      // deadline ends the wait.
      pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {peer ? peer->fd : -1, POLLIN, 0}};
      const int ready = ::poll(fds, 2, forever ? -1 : ScaledClock::millisUntil(deadline));
      // After EINTR both revents are still zero as initialised, and the round falls through to the
      // deadline check.
      if (ready < 0 && errno != EINTR) return -1;
      if (fds[0].revents & POLLIN) consume(wakeFd_);
      if (peer && fds[1].revents) {
        const ssize_t n = ::recv(peer->fd, buf, count, MSG_DONTWAIT);
        if (n > 0) return n;
        // recv gives 0 at the peer's end of stream. The peer is then unplugged, but the read goes
        // on waiting for a successor until its own time-out.
        if (n == 0 || (errno != EAGAIN && errno != EINTR)) hub_.unplug(link_, peer.get());
      }
      // Tested after recv, so bytes that are already there are returned even when the deadline has
      // passed.
      if (!forever && ScaledClock::realNowMicros() >= deadline) return 0;
    }
  }

  ssize_t write(const void* buf, size_t count) override {
    // Picked once for the whole write, so one message is not split between a peer and its
    // successor.
    const std::shared_ptr<DataLinks::Peer> peer = hub_.livePeer(link_);
    if (!peer || count == 0) return static_cast<ssize_t>(count);
    const bool forever = writeTimeoutMs_ < 0;
    const uint64_t deadline =
        forever ? 0
                : ScaledClock::realNowMicros() +
                      hub_.clock_.realMicros(static_cast<uint64_t>(writeTimeoutMs_));
    const char* bytes = static_cast<const char*>(buf);
    size_t done = 0;
    while (done < count) {
      // MSG_NOSIGNAL makes a send to a closed peer fail with EPIPE instead of raising SIGPIPE,
      // which by default ends the process. MSG_DONTWAIT leaves the waiting to poll below, where
      // the deadline applies.
      const ssize_t n = ::send(peer->fd, bytes + done, count - done, MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n > 0) {
        done += static_cast<size_t>(n);
        continue;
      }
      if (errno == EINTR) continue;
      if (errno != EAGAIN) {  // the peer went away: the rest goes nowhere
        hub_.unplug(link_, peer.get());
        return static_cast<ssize_t>(count);
      }
      pollfd out = {peer->fd, POLLOUT, 0};
      // Readiness, a hang-up or an interruption leads back to send, whose result decides; a
      // time-out ends the loop. If 6 of 10 bytes went out by then, 6 is returned.
      if (::poll(&out, 1, forever ? -1 : ScaledClock::millisUntil(deadline)) == 0) break;
    }
    return static_cast<ssize_t>(done);
  }

  int ioctl(unsigned long request, const IoctlArg& arg) override {
    switch (request) {
      case req::kLinkSetReadTimeout:
        return setTimeout("set read time-out", arg, readTimeoutMs_);
      case req::kLinkSetWriteTimeout:
        return setTimeout("set write time-out", arg, writeTimeoutMs_);
      case req::kLinkBytesAvailable:
        return hub_.logged(link_, "bytes available", bytesWaiting());
      default:
        errno = EINVAL;
        return hub_.logged(link_, "unknown request " + hexText(request), -1);
    }
  }

 private:
  int setTimeout(const std::string& what, const IoctlArg& arg, int& field) {
    int value = 0;
    if (!arg.intValue(value)) return hub_.logged(link_, what, -1);
    // The descriptor takes the value in any case; just the log line depends on the link's last
    // value. The address comparison tells which of the two fields was passed.
    field = value;
    if (!hub_.timeoutChanged(link_, &field == &readTimeoutMs_, value)) return 0;
    return hub_.logged(link_, what + " " + std::to_string(value), 0);
  }

  int bytesWaiting() {
    const std::shared_ptr<DataLinks::Peer> peer = hub_.livePeer(link_);
    int waiting = 0;
    // Without a live peer the answer stays 0, so a link switched off reports nothing.
    if (peer && ::ioctl(peer->fd, FIONREAD, &waiting) != 0) waiting = 0;
    return waiting;
  }

  DataLinks& hub_;
  DataLinks::Link& link_;
  const int wakeFd_;
  int readTimeoutMs_ = kDefaultReadTimeoutMs;
  int writeTimeoutMs_ = kDefaultWriteTimeoutMs;
};

DataLinks::DataLinks(std::string root, LogFile& log, const ScaledClock& clock)
    : root_(std::move(root)), log_(log), clock_(clock) {}

DataLinks::~DataLinks() {
  if (listener_.joinable()) {
    // Has to be set before the wake-up: a listener woken first could still find it false and go
    // back to a wait without end. The descriptors below are closed after the join because the
    // thread waits on them.
    stopping_ = true;
    wakeListener();
    listener_.join();
  }
  for (auto& link : links_) {
    for (int fd : link->spareWakeFds) ::close(fd);
    if (link->listenFd < 0) continue;
    ::close(link->listenFd);
    ::unlink(link->socketFile.c_str());
  }
  if (controlFd_ >= 0) ::close(controlFd_);
  if (readyFd_ >= 0) ::close(readyFd_);
  if (listenerFd_ >= 0) ::close(listenerFd_);
  if (lockFd_ >= 0) ::close(lockFd_);
}

bool DataLinks::started() const {
  std::lock_guard<std::mutex> hold(lock_);
  return listener_.joinable();
}

bool DataLinks::start(int stationLinks, int serverLinks) {
  std::lock_guard<std::mutex> hold(lock_);
  if (listener_.joinable()) return true;
  // A start that fails further down keeps lockFd_, so the next attempt does not compete with its
  // own lock.
  if (lockFd_ < 0) {
    const std::string lockFile = root_ + "/var/run/links.lock";
    lockFd_ = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lockFd_ < 0) return false;
    if (::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
      ::close(lockFd_);
      lockFd_ = -1;
      errno = EBUSY;
      return false;
    }
  }
  links_.clear();
  // Counts out of range are brought into it: 100 stations become 16, -1 becomes 0. kMaxEvents
  // relies on these limits.
  const int stations = std::clamp(stationLinks, 0, kMaxStationLinks);
  const int servers = std::clamp(serverLinks, 0, kMaxServerLinks);
  for (int side = 0; side < 2; ++side) {
    const bool server = side == 1;
    for (int n = 0; n < (server ? servers : stations); ++n) {
      auto link = std::make_unique<Link>();
      link->serverSide = server;
      link->device = std::string(server ? "/dev/dlin" : "/dev/dlout") + std::to_string(n);
      link->socketFile = root_ + link->device;
      // Stations come first, so with 8 stations "/dev/dlin3" gets index 11. peerEvent and
      // collectLocked depend on this being the position in links_.
      link->index = static_cast<int>(links_.size());
      links_.push_back(std::move(link));
    }
  }
  if (!bindAll()) return false;
  if (!watchListeningSockets()) return false;
  writeStateLocked();
  // Comes last, because a joinable listener_ is what the other methods take as the sign that
  // sockets and epoll sets are in place. The thread cannot collect until start releases lock_.
  listener_ = std::thread([this] { listenLoop(); });
  return true;
}

bool DataLinks::bindAll() {
  for (auto& link : links_) {
    if (!bindLink(*link)) {
      // Saved because logging and closing can overwrite errno, which start's caller reads. One
      // failed link closes the others too, so the unit listens on its whole set or on none.
      const int error = errno;
      log_.append(link->device + " cannot listen on " + link->socketFile + ": " + strerror(error));
      for (auto& other : links_)
        if (other->listenFd >= 0) {
          ::close(other->listenFd);
          other->listenFd = -1;
        }
      errno = error;
      return false;
    }
  }
  return true;
}

bool DataLinks::bindLink(Link& link) {
  struct stat st {};
  // A socket left by an earlier run of this unit; this process holds the lock.
  if (::lstat(link.socketFile.c_str(), &st) == 0 && S_ISSOCK(st.st_mode))
    ::unlink(link.socketFile.c_str());
  // Non-blocking, because acceptPeersLocked accepts until nothing is left and would otherwise hang
  // there with lock_ held.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  if (bindUnixSocket(fd, link.socketFile) != 0 || ::listen(fd, 4) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return false;
  }
  link.listenFd = fd;
  return true;
}

bool DataLinks::watchListeningSockets() {
  controlFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  readyFd_ = ::epoll_create1(EPOLL_CLOEXEC);
  listenerFd_ = ::epoll_create1(EPOLL_CLOEXEC);
  if (controlFd_ < 0 || readyFd_ < 0 || listenerFd_ < 0) return false;
  if (!watch(listenerFd_, controlFd_, EPOLLIN, kControlEvent)) return false;
  for (auto& link : links_) {
    // Even values mark listening sockets: link 5 has 10 here, and its peers have 11 in the low
    // word.
    const uint64_t data = 2 * static_cast<uint64_t>(link->index);
    if (!watch(readyFd_, link->listenFd, EPOLLIN, data) ||
        !watch(listenerFd_, link->listenFd, EPOLLIN, data))
      return false;
  }
  return true;
}

// The listener waits for peers coming and going only: a closed link's bytes
// would wake it for each answer to an exchange just begun.
void DataLinks::listenLoop() {
  epoll_event events[kMaxEvents];
  while (!stopping_) {
    // Waits without lock_. The events serve just to wake the thread and reset controlFd_;
    // collectLocked does the work from readyFd_, and that also clears what made this set ready.
    const int ready = ::epoll_wait(listenerFd_, events, kMaxEvents, -1);
    for (int i = 0; i < ready; ++i)
      if (events[i].data.u64 == kControlEvent) consume(controlFd_);
    std::lock_guard<std::mutex> hold(lock_);
    collectLocked();
  }
}

void DataLinks::collectLocked() {
  epoll_event events[kMaxEvents];
  const int ready = ::epoll_wait(readyFd_, events, kMaxEvents, 0);
  for (int i = 0; i < ready; ++i) {
    // The cast keeps the low word: 0x0000000200000007 gives slot 7, which is the peer of link 3.
    const uint32_t slot = static_cast<uint32_t>(events[i].data.u64);
    Link& link = *links_[slot / 2];
    if (slot % 2 == 0) {
      acceptPeersLocked(link);
    } else if (!link.peer || events[i].data.u64 != peerEvent(link)) {
      continue;  // a peer replaced in this pass
    } else if (events[i].events & (EPOLLHUP | EPOLLERR | EPOLLRDHUP)) {
      // Tested ahead of draining, so bytes still waiting in the socket go with the peer.
      unplugLocked(link, link.peer.get());
    } else if (drainingLocked(link)) {
      drainLocked(link);
    }
  }
}

void DataLinks::acceptPeersLocked(Link& link) {
  for (int fd;
       (fd = ::accept4(link.listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK)) >= 0;) {
    const bool replacing = link.peer != nullptr;
    // Must run while link.peer is still the old one. Closing alone would not do: a call that holds
    // the old peer keeps its socket open, and an open socket stays in the epoll sets.
    if (replacing) unwatchPeerLocked(link);
    link.peer = std::make_shared<Peer>(fd);
    // Raised before watchPeerLocked, which puts the number into the epoll data.
    ++link.plugs;
    watchPeerLocked(link);
    notifyLocked(link);
    log_.append(link.device +
                (replacing ? " peer plugged in, the one before unplugged" : " peer plugged in"));
    writeStateLocked();
  }
}

uint64_t DataLinks::peerEvent(const Link& link) {
  // The second peer of link 3 gives 2 << 32 | 7, that is 0x0000000200000007.
  return uint64_t{link.plugs} << 32 | (2 * static_cast<uint64_t>(link.index) + 1);
}

// The epoll sets hold only the links' current peers.
void DataLinks::watchPeerLocked(const Link& link) {
  const uint64_t data = peerEvent(link);
  watch(readyFd_, link.peer->fd, EPOLLIN | EPOLLRDHUP, data);
  watch(listenerFd_, link.peer->fd, EPOLLRDHUP, data);
}

void DataLinks::unwatchPeerLocked(const Link& link) {
  unwatch(readyFd_, link.peer->fd);
  unwatch(listenerFd_, link.peer->fd);
}

bool DataLinks::sideOn(bool serverSide) const {
  // Under ServerSideOn a server link is on and a station link is off; stations need AllOn.
  return serverSide ? gate_ != Gate::AllOff : gate_ == Gate::AllOn;
}

bool DataLinks::liveLocked(const Link& link) const { return link.peer && sideOn(link.serverSide); }

bool DataLinks::drainingLocked(const Link& link) const {
  return link.openCount == 0 || !sideOn(link.serverSide);
}

void DataLinks::drainLocked(Link& link) {
  char scratch[4096];
  // End of stream or a real error unplugs the peer, which empties link.peer and so ends the loop.
  while (link.peer) {
    const ssize_t n = ::recv(link.peer->fd, scratch, sizeof scratch, MSG_DONTWAIT);
    if (n > 0) continue;
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    unplugLocked(link, link.peer.get());
  }
}

void DataLinks::unplugLocked(Link& link, const Peer* peer) {
  // An unplug request may arrive after a successor was plugged in, and that one has to stay. The
  // addresses cannot coincide by chance, since the caller still holds the old peer.
  if (!peer || link.peer.get() != peer) return;
  unwatchPeerLocked(link);
  link.peer.reset();
  notifyLocked(link);
  log_.append(link.device + " peer unplugged");
  writeStateLocked();
}

void DataLinks::unplug(Link& link, const Peer* peer) {
  std::lock_guard<std::mutex> hold(lock_);
  unplugLocked(link, peer);
}

void DataLinks::notifyLocked(Link& link) {
  for (int fd : link.waiters) signal(fd);
}

void DataLinks::wakeListener() {
  if (controlFd_ >= 0) signal(controlFd_);
}

std::shared_ptr<DataLinks::Peer> DataLinks::livePeer(Link& link) {
  std::lock_guard<std::mutex> hold(lock_);
  return liveLocked(link) ? link.peer : nullptr;
}

DataLinks::Link* DataLinks::find(bool serverSide, int number) {
  for (auto& link : links_) {
    if (link->serverSide != serverSide) continue;
    // Counts down over one side's links: with 8 stations, server number 2 passes indexes 0 to 7
    // and ends at index 10.
    if (number-- == 0) return link.get();
  }
  return nullptr;
}

std::shared_ptr<SimHandle> DataLinks::open(bool serverSide, int number, int) {
  std::lock_guard<std::mutex> hold(lock_);
  if (!listener_.joinable()) {
    errno = EBUSY;
    return nullptr;
  }
  Link* link = number >= 0 ? find(serverSide, number) : nullptr;
  if (!link) {
    errno = ENXIO;
    return nullptr;
  }
  // A closed descriptor's eventfd serves again: the server side opens and
  // closes its link around every exchange. A signal left in it only
  // wakes a read once for nothing.
  int wakeFd;
  if (link->spareWakeFds.empty()) {
    wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd < 0) return nullptr;
  } else {
    wakeFd = link->spareWakeFds.back();
    link->spareWakeFds.pop_back();
  }
  drainLocked(*link);  // what came while the link was closed is lost
  ++link->openCount;
  // Registered before lock_ is released, so a peer change right after the open already signals
  // this descriptor.
  link->waiters.push_back(wakeFd);
  return std::make_shared<LinkHandle>(*this, *link, wakeFd);
}

void DataLinks::closeHandle(Link& link, int wakeFd) {
  std::lock_guard<std::mutex> hold(lock_);
  // Bytes that come while the link is closed are drained by the next
  // connectivity reading or the next open, whichever comes first.
  --link.openCount;
  link.waiters.erase(std::remove(link.waiters.begin(), link.waiters.end(), wakeFd),
                     link.waiters.end());
  link.spareWakeFds.push_back(wakeFd);
}

bool DataLinks::timeoutChanged(Link& link, bool read, int value) {
  std::lock_guard<std::mutex> hold(lock_);
  std::optional<int>& last = read ? link.readTimeoutMs : link.writeTimeoutMs;
  // An empty optional differs from every value, so a link's first request counts as a change.
  if (last == value) return false;
  last = value;
  return true;
}

void DataLinks::setGate(Gate gate) {
  std::lock_guard<std::mutex> hold(lock_);
  gate_ = gate;
  for (auto& link : links_) {
    // Drained even if its side is now on; otherwise bytes that came while it was off would be read
    // as new. The signal makes waiting reads check the gate again.
    drainLocked(*link);
    notifyLocked(*link);
  }
  if (listener_.joinable()) writeStateLocked();
}

DataLinks::Gate DataLinks::gate() const {
  std::lock_guard<std::mutex> hold(lock_);
  return gate_;
}

uint64_t DataLinks::bitmap(bool serverSide) {
  std::lock_guard<std::mutex> hold(lock_);
  if (listener_.joinable()) collectLocked();  // peers that came or went a moment ago count
  return bitmapLocked(serverSide);
}

uint64_t DataLinks::bitmapLocked(bool serverSide) const {
  uint64_t bits = 0;
  int bit = 0;
  for (auto& link : links_) {
    if (link->serverSide != serverSide) continue;
    if (liveLocked(*link)) bits |= uint64_t{1} << bit;
    // Counted for unplugged links too, so a bit's place depends on the link's number alone.
    ++bit;
  }
  return bits;
}

void DataLinks::writeStateLocked() {
  // The text takes 43 characters, 16 for the first line and 27 for the second, because station
  // bits end at bit 15 and fit four hex digits.
  char text[64];
  std::snprintf(text, sizeof text, "stations 0x%04llx\nservers 0x%016llx\n",
                static_cast<unsigned long long>(bitmapLocked(false)),
                static_cast<unsigned long long>(bitmapLocked(true)));
  writeFileAtomically(root_ + "/var/state/links", text);
}

uint64_t DataLinks::serverBitmap() { return bitmap(true); }

uint16_t DataLinks::stationBitmap() { return static_cast<uint16_t>(bitmap(false)); }

int DataLinks::logged(Link& link, const std::string& what, int result) {
  return logRequest(log_, link.device, what, result);
}

}  // namespace platform
