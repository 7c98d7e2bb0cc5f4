// The far end of one data link of a simulated unit: a user station or a
// server pod plugged into the unit's link socket (dev/dlout<N>, dev/dlin<N>).
// For tests and simulators. Move-only; the destructor unplugs. One thread
// at a time uses a peer; connected() may be asked from any thread.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <string>

namespace platform {

class LinkPeer {
 public:
  LinkPeer() = default;
  ~LinkPeer();
  LinkPeer(LinkPeer&& other) noexcept;
  LinkPeer& operator=(LinkPeer&& other) noexcept;
  LinkPeer(const LinkPeer&) = delete;
  LinkPeer& operator=(const LinkPeer&) = delete;

  // Plugs into `device` ("/dev/dlin3") of the unit kept in `folder`,
  // waiting up to waitMs (real time) for the unit to listen. The result is
  // not connected() when that did not happen.
  static LinkPeer plug(const std::string& folder, const std::string& device, int waitMs = 5000);

  bool connected() const { return fd_ >= 0; }
  int fd() const { return fd_; }

  // Sends all bytes; false when the unit is gone.
  bool send(const void* bytes, size_t count);
  bool send(const std::string& bytes) { return send(bytes.data(), bytes.size()); }
  // Receives what arrives within timeoutMs (real time): the count, 0 on
  // time-out, -1 when the link is closed or failed; the peer is then
  // unplugged (connected() is false).
  ssize_t receive(void* buffer, size_t count, int timeoutMs);
  void unplug();

 private:
  explicit LinkPeer(int fd) : fd_(fd) {}
  std::atomic<int> fd_{-1};
};

}  // namespace platform
