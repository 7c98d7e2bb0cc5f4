// The 470-byte directory-login settings block, as kept in the EEPROM and as
// carried in the body of the directory settings packet:
//     0 login mode              1 primary server (83-byte stream form)
//    84 secondary server (83) 167 DNS servers 1..3, 4 bytes each, first
//                                 address byte first
//   179 search settings (291-byte stream form, query mode last at 469)
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "matrixapp/db/LdapSearch.h"
#include "matrixapp/db/LdapServer.h"

class LdapChunk {
 public:
  static constexpr size_t kSize = 470;
  static constexpr size_t kDnsServers = 3;
  using Address = std::array<uint8_t, 4>;

  enum Server { PRIMARY = 0, SECONDARY = 1 };

  // Block offsets of its parts.
  enum Offset : size_t {
    LOGIN_MODE = 0,
    PRIMARY_SERVER = 1,
    SECONDARY_SERVER = PRIMARY_SERVER + LdapServer::kStreamSize,
    DNS_SERVERS = SECONDARY_SERVER + LdapServer::kStreamSize,
    SEARCH = DNS_SERVERS + kDnsServers * 4,
    QUERY_MODE = SEARCH + LdapSearch::kStreamSize - 1,
  };

  // All zero bytes.
  LdapChunk() = default;
  // Takes kSize bytes as they are.
  explicit LdapChunk(const uint8_t* bytes);

  uint8_t* data() { return bytes_.data(); }
  const uint8_t* data() const { return bytes_.data(); }

  uint8_t loginMode() const { return bytes_[LOGIN_MODE]; }
  void setLoginMode(uint8_t mode) { bytes_[LOGIN_MODE] = mode; }

  LdapServer server(Server which) const;
  void setServer(Server which, const LdapServer& server);

  // index 0..2
  Address dnsServer(size_t index) const;
  void setDnsServer(size_t index, const Address& address);

  LdapSearch search() const;
  void setSearch(const LdapSearch& search);

  // Whether a text of the block (a server's domain name, the search texts)
  // holds a control character before its first zero byte: it could end a
  // request line of the directory protocol.
  bool holdsControlCharacter() const;

  bool operator==(const LdapChunk& other) const { return bytes_ == other.bytes_; }

 private:
  static size_t serverOffset(Server which);
  static size_t dnsOffset(size_t index);

  std::array<uint8_t, kSize> bytes_{};
};

static_assert(LdapChunk::QUERY_MODE == LdapChunk::kSize - 1, "query mode ends the block");
