/*
 * Builds the system packets that the unit sends and passes them on for printing and sending. Most
 * functions make one temporary packet and hand it to printAndSend with the port to use. Answers
 * about user settings and invalid packets take a variant that accepts port 0 and then only prints.
 * The discovery answer over UDP goes its own way, through a socket it opens for one datagram.
 */
#include "matrixapp/packets/system/SystemSends.h"

#include <arpa/inet.h>

#include <vector>

#include "matrixapp/base/Debug.h"
#include "matrixapp/base/UnitIdentity.h"
#include "matrixapp/db/ConfigIdFilter.h"
#include "matrixapp/net/IpAddr.h"
#include "matrixapp/net/UdpClientSocket.h"
#include "matrixapp/packets/PaxonHandlerZor.h"
#include "matrixapp/packets/PaxonPrinterZor.h"
#include "matrixapp/packets/route/RouteCodes.h"
#include "matrixapp/packets/system/System.h"
#include "matrixapp/packets/system/SystemDiscovery.h"
#include "matrixapp/packets/system/SystemForce.h"
#include "matrixapp/packets/system/SystemInfo.h"
#include "matrixapp/packets/system/SystemInvalid.h"
#include "matrixapp/packets/system/SystemLoginResponse.h"
#include "matrixapp/packets/system/SystemResult.h"
#include "matrixapp/packets/system/SystemUserSettings.h"

namespace system_sends {
namespace {

constexpr uint32_t kUserSettingsPurpose = 5;
constexpr uint32_t kDismissUserPurpose = 7;
constexpr uint32_t kDismissServerPurpose = 8;
constexpr uint16_t kTcpPortNumber = 9734;
constexpr uint16_t kUdpPortNumber = 9737;

// A discovery answer with the unit's address (zeros when it cannot be read)
// and `portNumber`.
SystemDiscoveryZor discoveryAnswer(const Uid& destination, uint16_t portNumber) {
  SystemDiscovery::Address own{};
  IpAddr::instance().retrieveIpAddress(own.data());
  return SystemDiscoveryZor(destination, SystemDiscovery::ZOR_RESPONSE, own, portNumber);
}

}  // namespace
}  // namespace system_sends

// Port 0 stands for having nowhere to send: the packet is then shown at PAXON_LEVEL2, so the
// answer can still be followed in the debug output, and dropped.
void SystemSends::printAndSendUnlessPortZero(const Packet& packet, PortNumber port) {
  if (port != 0) {
    printAndSend(packet, port);
  } else if (Debug::on(PAXON_LEVEL2)) {
    PaxonPrinterZor::instance().print(&packet);
  }
}

void SystemSends::sendGetSystemInfo(PortNumber port, const Uid& destination) {
  printAndSend(SystemZor(destination, GET, System::INFO), port);
}

void SystemSends::sendSystemInfo(PortNumber port, const Uid& destination) {
  const std::vector<uint8_t> list = PaxonHandlerZor::instance().ownBlock();
  // The unit's own information comes as raw bytes, while the packet wants it parsed. It is
  // therefore read into `info` here and turned back into bytes when the packet is written.
  SystemInformation info;
  info.read(list.data(), static_cast<int32_t>(list.size()));
  printAndSend(SystemInfoZor(destination, UnitIdentity::instance().systemName(), info), port);
}

// Unlike sendSystemInfo, this takes the source Uid from the caller, so the switch can answer in
// the name of another device, such as a connected pod.
void SystemSends::sendDeviceSystemInfo(PortNumber port, const Uid& destination, const Uid& source,
                                       const WideName& name, const SystemInformation& info) {
  printAndSend(SystemInfoZor(destination, source, name, info), port);
}

void SystemSends::sendLoginResponse(PortNumber port, const Uid& destination, const WideName& user,
                                    uint32_t result) {
  printAndSend(SystemLoginResponseZor(destination, user, result), port);
}

void SystemSends::replyDiscovery(PortNumber port, const Uid& destination) {
  printAndSend(system_sends::discoveryAnswer(destination, system_sends::kTcpPortNumber), port);
}

// Prints for itself because it does not pass through printAndSend. `address` is in host byte
// order.
void SystemSends::replyDiscoveryUdp(const Uid& destination, uint32_t address) {
  const SystemDiscoveryZor answer =
      system_sends::discoveryAnswer(destination, system_sends::kUdpPortNumber);
  if (Debug::on(PAXON_LEVEL2)) PaxonPrinterZor::instance().print(&answer);
  const std::vector<uint8_t> packet = answer.toBytes();
  uint16_t count = static_cast<uint16_t>(packet.size());
  // The buffer needs room for the config id on top of the packet. When the id cannot be added,
  // nothing is sent and the caller is not told.
  std::vector<uint8_t> datagram(packet.size() + ConfigId::kSize);
  if (!ConfigIdFilter::instance().addConfigId(count, packet.data(), datagram.data())) return;
  UdpClientSocket socket;
  // The socket call gets the address in network order, hence htonl. The same port, 9737, is both
  // announced inside the answer and used as the target of the datagram.
  socket.send(datagram.data(), count, htonl(address), system_sends::kUdpPortNumber);
}

void SystemSends::replyDismissUser(PortNumber port, const Uid& destination, bool result) {
  printAndSend(SystemResultZor(destination, system_sends::kDismissUserPurpose, result), port);
}

void SystemSends::replyDismissServer(PortNumber port, const Uid& destination, bool result) {
  printAndSend(SystemResultZor(destination, system_sends::kDismissServerPurpose, result), port);
}

void SystemSends::replyUserSettingsResult(PortNumber port, const Uid& destination, bool result) {
  printAndSendUnlessPortZero(
      SystemResultZor(destination, system_sends::kUserSettingsPurpose, result), port);
}

void SystemSends::replyUserSettings(PortNumber port, const Uid& destination, const WideName& user,
                                    const UserSettings& settings) {
  // RESPONSE marks the packet as an answer, so it carries action 2 where the request for settings
  // had 1.
  printAndSendUnlessPortZero(SystemUserSettingsZor(destination, RESPONSE, user, settings), port);
}

void SystemSends::sendSystemInvalid(PortNumber port, const Uid& destination, uint32_t reason) {
  printAndSendUnlessPortZero(SystemInvalidZor(destination, reason), port);
}

// The caller chooses only the target station, the server and preempt. Both modes are SHARED and
// the three names are constants, so the names from a received request do not reach the station.
void SystemSends::sendSystemForce(PortNumber port, const Uid& destination, const Uid& server,
                                  bool preempt) {
  printAndSend(SystemForceZor(destination, RouteMode::SHARED, RouteMode::SHARED, server,
                              WideName("test"), WideName("admin"), WideName("iKiv"), preempt),
               port);
}
