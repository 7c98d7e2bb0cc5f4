// The simulated unit's data links: "/dev/dlout0".."/dev/dlout<S-1>" (user
// stations, port N+1) and "/dev/dlin0".."/dev/dlin<P-1>" (server pods, port
// 129+N), S and P the port counts of unit.conf. Each link is a Unix stream
// socket under the unit's dev/ folder on which the unit listens; connecting
// to it plugs a device into the port, closing the connection unplugs it.
// The connection carries the link's raw bytes both ways.
//
// One peer per link: a second connection replaces the first (the first is
// closed), as plugging in a new cable means the old one was pulled.
//
// As the unit's driver does:
// - read returns the bytes that have arrived (at most the count asked), or 0
//   when none arrive within the read time-out (ms of unit time, set with
//   kLinkSetReadTimeout; -1, the default, waits for ever). A waiting read
//   holds no lock and stays cancellable (pthread_cancel) in poll().
// - write sends the bytes; a write that cannot go out within the write
//   time-out (default 1000 ms; -1 waits for ever) returns what went out,
//   possibly 0. Bytes written to an unplugged link go nowhere and count as
//   written.
// - kLinkBytesAvailable answers the number of received bytes waiting.
// - bytes that arrive while no descriptor of the link is open, or while the
//   link is switched off, are discarded; a link switched off ("/dev/zor")
//   looks unplugged to the unit: no bytes, no bit in the connectivity maps.
// - bytes in flight when a peer unplugs are lost.
// One thread at a time reads a descriptor.
//
// Listening starts with start(); only one process per unit listens (a lock
// file, var/run/links.lock): in any other process start() fails with EBUSY.
//
// The sockets are watched through two epoll sets kept up to date as peers
// come and go: one holds the listening sockets and every peer's bytes and
// hang-up, and is taken in without waiting by each connectivity reading
// (so a peer that connected or closed a moment ago counts) and by the
// listener; the other wakes the listener only for a peer coming or going.
// What comes on a closed link is thrown away by the next connectivity
// reading or open of the link. A time-out request is logged only when it
// sets another value than the link's last one.
//
// For tools that watch the unit, var/state/links holds the connectivity
// bitmaps after every change, as "/dev/di" answers them:
//   stations 0x0003
//   servers 0x000000000000000f
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/LogFile.h"
#include "platform/ScaledClock.h"
#include "platform/SimDevice.h"

namespace platform {

// "/dev/dlin12" -> serverSide true, number 12; "/dev/dlout3" -> false, 3.
// False for anything else, a number of more than two digits or with a
// leading zero included.
bool parseLinkDevice(const std::string& name, bool& serverSide, int& number);

class DataLinks {
 public:
  enum class Gate { AllOff, ServerSideOn, AllOn };

  static constexpr int kMaxStationLinks = 16;
  static constexpr int kMaxServerLinks = 64;

  // `root` is the unit's folder on this machine.
  DataLinks(std::string root, LogFile& log, const ScaledClock& clock);
  ~DataLinks();
  DataLinks(const DataLinks&) = delete;
  DataLinks& operator=(const DataLinks&) = delete;

  // Binds the link sockets and starts accepting peers. Idempotent; false
  // with errno when this process cannot own the links.
  bool start(int stationLinks, int serverLinks);
  bool started() const;

  // Opens "/dev/dlinN" (serverSide) or "/dev/dloutN"; nullptr with errno
  // (ENXIO: no such link on this unit; EBUSY: links owned elsewhere).
  std::shared_ptr<SimHandle> open(bool serverSide, int number, int flags);

  void setGate(Gate gate);
  Gate gate() const;

  // Connectivity: bit i is set while a peer is plugged into server port
  // 129+i (station port i+1) and its side is switched on.
  uint64_t serverBitmap();
  uint16_t stationBitmap();

 private:
  struct Peer;
  struct Link;
  friend class LinkHandle;

  bool bindAll();
  bool bindLink(Link& link);
  // The two epoll sets with every listening socket in them.
  bool watchListeningSockets();
  void listenLoop();
  // Takes in what is ready on the sockets without waiting: accepts new
  // peers, notices unplugged ones and drains closed links; lock_ held.
  void collectLocked();
  // Takes every peer waiting on the link's listening socket; the last one
  // stays plugged in.
  void acceptPeersLocked(Link& link);
  // Adds a new peer to the epoll sets, or takes one out; lock_ held.
  void watchPeerLocked(const Link& link);
  void unwatchPeerLocked(const Link& link);
  // The epoll data of the link's current peer.
  static uint64_t peerEvent(const Link& link);
  // Whether a set-time-out request changes what the link had; lock_ taken.
  bool timeoutChanged(Link& link, bool read, int value);
  bool sideOn(bool serverSide) const;
  bool liveLocked(const Link& link) const;
  bool drainingLocked(const Link& link) const;
  void drainLocked(Link& link);
  void unplugLocked(Link& link, const Peer* peer);
  void unplug(Link& link, const Peer* peer);
  uint64_t bitmap(bool serverSide);
  uint64_t bitmapLocked(bool serverSide) const;
  void writeStateLocked();
  int logged(Link& link, const std::string& what, int result);
  void notifyLocked(Link& link);
  void wakeListener();
  std::shared_ptr<Peer> livePeer(Link& link);
  void closeHandle(Link& link, int wakeFd);
  Link* find(bool serverSide, int number);

  std::string root_;
  LogFile& log_;
  const ScaledClock& clock_;
  mutable std::mutex lock_;
  std::vector<std::unique_ptr<Link>> links_;
  Gate gate_ = Gate::AllOn;
  int lockFd_ = -1;
  int controlFd_ = -1;
  int readyFd_ = -1;     // epoll: listening sockets, peers' bytes and hang-ups
  int listenerFd_ = -1;  // epoll: listening sockets, peers' hang-ups, controlFd_
  std::atomic<bool> stopping_{false};
  std::thread listener_;
};

}  // namespace platform
