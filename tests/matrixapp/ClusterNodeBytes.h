// End-to-end helper: the bytes of cluster-list nodes as the management
// software writes them (Uid, IPv4 address in network order, port 9734,
// revision 1.0.0.0), and joining byte runs into one packet body.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace e2e {

inline std::vector<uint8_t> joinedBytes(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> all;
  for (const std::vector<uint8_t>& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

inline std::vector<uint8_t> addressBytes(const char* dotted) {
  in_addr address{};
  ::inet_pton(AF_INET, dotted, &address);
  const auto* bytes = reinterpret_cast<const uint8_t*>(&address.s_addr);
  return std::vector<uint8_t>(bytes, bytes + 4);
}

inline std::vector<uint8_t> clusterNode(const std::vector<uint8_t>& uid, const char* address) {
  return joinedBytes({uid, addressBytes(address), {0, 0, 0x26, 0x06}, {1, 0, 0, 0}});
}

}  // namespace e2e
