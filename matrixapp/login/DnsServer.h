// One DNS server of the directory settings: an IPv4 address as four bytes,
// the first dotted number first. 0.0.0.0 means no server is set.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

class DnsServer {
 public:
  using Address = std::array<uint8_t, 4>;

  // 0.0.0.0
  DnsServer() = default;
  explicit DnsServer(const Address& address) : address_(address) {}
  // The first min(length, 4) bytes of `bytes`, the rest 0.
  DnsServer(const uint8_t* bytes, size_t length);

  void clear() { address_.fill(0); }
  // Takes the four bytes (traced under switch 10).
  void setIpAddress(const Address& address);
  const Address& getIpAddress() const { return address_; }
  // "%d.%d.%d.%d"
  std::string toString() const;
  bool isZero() const;

  bool operator==(const DnsServer& other) const { return address_ == other.address_; }

 private:
  Address address_{};
};
