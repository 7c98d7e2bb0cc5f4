// End-to-end helper: the bytes of cluster-list nodes as the management
// software writes them (Uid, IPv4 address in network order, port 9734,
// revision 1.0.0.0), and the codes of the database packets the management
// software and a unit exchange.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdint>
#include <vector>

#include "sim/SimPackets.h"

namespace e2e {

namespace database {
// Commands (byte 3).
constexpr uint8_t kRequest = 0x60;
constexpr uint8_t kResult = 0x61;
constexpr uint8_t kNewUser = 0x62;
constexpr uint8_t kDeleteUser = 0x64;
constexpr uint8_t kUserListNet = 0x69;
constexpr uint8_t kClusterList = 0x6E;
constexpr uint8_t kClearRequired = 0x6F;
// What a Database request asks for (byte 20); the first three and
// START DB SYNC are answered with the same purpose.
constexpr uint8_t kStartCommission = 0;
constexpr uint8_t kExitCommission = 1;
constexpr uint8_t kClearUsers = 2;
constexpr uint8_t kClearServers = 3;
constexpr uint8_t kGetUserList = 4;
constexpr uint8_t kStartDbSync = 13;
constexpr uint8_t kGetSyncStatus = 16;
constexpr uint8_t kGetReplicationStatus = 17;
// What a DatabaseResult answers (byte 20).
constexpr uint8_t kUsersCleared = 2;
constexpr uint8_t kUserCreated = 7;
constexpr uint8_t kUserDeleted = 8;
constexpr uint8_t kGotUserList = 10;
constexpr uint8_t kSyncStatus = 16;
constexpr uint8_t kReplicationStatus = 17;
constexpr uint8_t kClusterListStored = 18;
}  // namespace database

inline std::vector<uint8_t> addressBytes(const char* dotted) {
  in_addr address{};
  ::inet_pton(AF_INET, dotted, &address);
  const auto* bytes = reinterpret_cast<const uint8_t*>(&address.s_addr);
  return std::vector<uint8_t>(bytes, bytes + 4);
}

inline std::vector<uint8_t> clusterNode(const std::vector<uint8_t>& uid, const char* address) {
  return sim::joined({uid, addressBytes(address), {0, 0, 0x26, 0x06}, {1, 0, 0, 0}});
}

}  // namespace e2e
