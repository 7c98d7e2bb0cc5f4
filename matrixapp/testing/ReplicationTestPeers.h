// Test support for replication: a scripted peer on loopback that records
// every request and answers as told, and a replication-status store kept in
// memory.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "matrixapp/packets/database/DatabaseResult.h"
#include "matrixapp/replication/ReplicationStatusStore.h"
#include "matrixapp/testing/PacketBuilders.h"

namespace replication_test_peers {

// In host byte order, so it goes through htonl before it is put into a socket address.
constexpr uint32_t kLoopback = 0x7F000001;
inline const Uid kOwn({0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x20, 0x01});
inline const Uid kPeerSwitch({0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x20, 0x02});
inline const Uid kManagement({0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x70, 0x03});

// How the scripted peer answers each request.
enum class Script { RESULT_1, RESULT_0, SILENT, THREE_BYTES, SPLIT, CLOSE };

// A peer on an ephemeral loopback port: records every request and answers
// as scripted; one connection at a time.
class ScriptedPeer {
 public:
  // The port is left at zero, so the system picks a free one, which getsockname then reads back.
  // The socket listens before the constructor returns, so a client can connect at once. The thread
  // starts last, in the body, because serve() uses members declared after thread_.
  explicit ScriptedPeer(Script script) : script_(script) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(kLoopback);
    EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(listener_, 4), 0);
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~ScriptedPeer() {
    // serve() checks the flag between polls, so the join waits only briefly. The listener is
    // closed after the join, when the thread no longer uses it.
    done_ = true;
    thread_.join();
    ::close(listener_);
  }

  uint16_t port() const { return port_; }
  int connections() const { return connections_; }
  std::vector<std::vector<uint8_t>> requests() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return requests_;
  }
  size_t requestCount() const { return requests().size(); }

  // May be changed while the peer runs; answer() reads it anew for each request.
  std::atomic<Script> script_;

 private:
  void serve() {
    int connection = -1;
    while (!done_) {
      pollfd fds[2] = {{listener_, POLLIN, 0}, {connection, POLLIN, 0}};
      // Without a connection only the listener is polled. The 10 ms limit lets the loop notice
      // done_ when nothing arrives.
      if (::poll(fds, connection < 0 ? 1 : 2, 10) <= 0) continue;
      if (fds[0].revents & POLLIN) {
        // A new connection replaces the current one. The loop then polls again, since the second
        // poll result belongs to the descriptor just closed.
        if (connection >= 0) ::close(connection);
        connection = ::accept(listener_, nullptr, nullptr);
        ++connections_;
        continue;
      }
      uint8_t request[512];
      const ssize_t got = ::recv(connection, request, sizeof request, 0);
      // The client closed the connection or the read failed; go back to waiting for a new one.
      if (got <= 0) {
        ::close(connection);
        connection = -1;
        continue;
      }
      // Requests sent back to back may arrive in one read: split them by
      // their short-form length.
      size_t at = 0;
      while (at < static_cast<size_t>(got)) {
        const size_t left = static_cast<size_t>(got) - at;
        // The length byte counts what follows the first three bytes: two 22-byte requests in one
        // read each carry 19 and split at 22. A length running past the read is capped, and a rest
        // under 4 bytes is kept whole with command 0.
        const size_t length = left < 4 ? left : std::min<size_t>(request[at + 2] + 3u, left);
        {
          // Recorded before it is answered, so a client that has its answer finds the request in
          // requests(). The lock is released first, so readers do not wait while answer() sleeps.
          std::lock_guard<std::mutex> hold(mutex_);
          requests_.emplace_back(request + at, request + at + length);
        }
        const uint8_t command = left < 4 ? 0 : request[at + 3];
        at += length;
        // Closing also drops any requests left in this read, without recording them.
        if (!answer(connection, command)) {
          ::close(connection);
          connection = -1;
          break;
        }
      }
    }
    if (connection >= 0) ::close(connection);
  }

  // False when the connection is to be closed.
  bool answer(int connection, uint8_t command) {
    // This comes before the script is looked at, so these commands leave the connection open even
    // under CLOSE.
    if (command == 0x92 || command == 0x84) return true;  // never answered
    // Only RESULT_0 reports 0; the whole, cut and split answers of the other scripts carry 1. They
    // are sent with MSG_NOSIGNAL, so a client that has already gone does not end the test process
    // with SIGPIPE.
    const Bytes result =
        DatabaseResultZor(kOwn, command, script_ == Script::RESULT_0 ? 0 : 1).toBytes();
    switch (script_.load()) {
      case Script::RESULT_1:
      case Script::RESULT_0:
        ::send(connection, result.data(), result.size(), MSG_NOSIGNAL);
        return true;
      case Script::SILENT:
        return true;
      case Script::THREE_BYTES:
        ::send(connection, result.data(), 3, MSG_NOSIGNAL);
        return true;
      case Script::SPLIT:
        ::send(connection, result.data(), 10, MSG_NOSIGNAL);
        // The pause makes it likely that the client gets the first 10 bytes in a read of their own
        // and has to put the answer together.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ::send(connection, result.data() + 10, result.size() - 10, MSG_NOSIGNAL);
        return true;
      case Script::CLOSE:
        return false;
    }
    return true;
  }

  int listener_ = -1;
  uint16_t port_ = 0;
  std::thread thread_;
  std::atomic<bool> done_{false};
  std::atomic<int> connections_{0};
  mutable std::mutex mutex_;
  std::vector<std::vector<uint8_t>> requests_;
};

class MemoryStore : public ReplicationStatusStore {
 public:
  bool getReplicationStatus(const Uid& peer) override {
    std::lock_guard<std::mutex> hold(mutex_);
    auto found = statuses_.find(peer);
    // A peer with no stored status reads as true, so a test must store false to see it.
    return found == statuses_.end() ? true : found->second;
  }
  bool setReplicationStatus(const Uid& peer, bool status) override {
    std::lock_guard<std::mutex> hold(mutex_);
    statuses_[peer] = status;
    // Counts every call, also one that stores the value already held.
    ++writes_;
    return true;
  }
  int writes() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return writes_;
  }

 private:
  mutable std::mutex mutex_;
  std::map<Uid, bool> statuses_;
  int writes_ = 0;
};

// A packet whose command byte, as the peer sees it, is `command`.
inline std::unique_ptr<DatabaseResultZor> packetWithCommand(uint8_t command) {
  // Builds a valid packet, overwrites byte 3, where serve() looks for the command, and constructs
  // the object again from the changed bytes. With 0x92, for example, the peer records the packet
  // but never answers it.
  Bytes bytes = DatabaseResultZor(kPeerSwitch, 0, 1).toBytes();
  bytes[3] = command;
  return std::make_unique<DatabaseResultZor>(bytes.data(), bytes.size());
}

}  // namespace replication_test_peers
