// The management software as end-to-end tests play it: one TCP connection
// to the unit's port 9734 on loopback, packets sent whole and read back one
// at a time in the short or the long form. Every read is bounded in time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace e2e {

class ManagementClient {
 public:
  using Bytes = std::vector<uint8_t>;
  static constexpr uint16_t kUnitTcpPort = 9734;
  static constexpr int kReplyMs = 5000;

  // Connects from `localAddress` (an IPv4 loopback address in dotted form),
  // so that the unit sees another peer than 127.0.0.1.
  explicit ManagementClient(const char* localAddress = "127.0.0.1");
  ~ManagementClient();
  ManagementClient(const ManagementClient&) = delete;
  ManagementClient& operator=(const ManagementClient&) = delete;

  bool connected() const { return connected_; }
  bool send(const Bytes& packet);
  // The next packet (short form: byte 2 + 3 bytes; long form, byte 2 0xFF:
  // bytes 0-1 + 3); empty when none came whole within timeoutMs.
  Bytes receive(int timeoutMs = kReplyMs);

 private:
  Bytes receiveExactly(size_t count, int timeoutMs);

  int fd_ = -1;
  bool connected_ = false;
};

}  // namespace e2e
