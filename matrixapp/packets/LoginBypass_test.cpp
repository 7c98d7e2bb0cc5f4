// The management software's user data for a station is forwarded as it
// is; its bypass flag reaches the login worker only from a sender the
// change rule admits.
#include <gtest/gtest.h>

#include <vector>

#include "matrixapp/db/PersistDB.h"
#include "matrixapp/packets/system/LoginService.h"
#include "matrixapp/testing/FactoryUnit.h"

namespace login_bypass_test {
namespace {

const Uid kStation(0x01, 0x1A, 0x0E, 0x00, 0x00, 0x03, 0x40, 0x10);
const Uid kManagement(0x00, 0x00, 0x00, 0x00, 0x00, 0x07, 0x70, 0x00);
constexpr uint32_t kManagementAddress = 0x0A000001;
constexpr PortNumber kStationPort = 3;

// A login worker that records the stations given the bypass.
class BypassRecorder : public LoginService {
 public:
  bool queueLogin(const WideName&, const WideName&, const Uid&, PortNumber) override {
    return true;
  }
  bool setBypass(const Uid& station) override {
    bypassed.push_back(station);
    return true;
  }
  std::vector<Uid> bypassed;
};

// 81 bytes of user data for the station with the bypass flag at 80.
Bytes userData(uint8_t bypass) {
  Bytes packet = concat({{0x60, 0x60, 78, 0x8E}, uidBytes(kStation), uidBytes(kManagement)});
  packet.resize(81, 0);
  packet[80] = bypass;
  return packet;
}

class LoginBypass : public ::testing::Test {
 protected:
  LoginBypass() {
    PersistDB& persist = PersistDB::instance();
    persist.init();
    persist.setNodes({NodeInfo(kManagement, kManagementAddress, 9734, 1),
                      NodeInfo(FactoryUnit::kOwnUid, 0x0A000002, 9734, 1)});
    unit_.db().addConnectedKiv(kStationPort, 1, kStation);
  }
  FactoryUnit unit_{};
  BypassRecorder logins_;
  ScopedInstall<LoginService> installedLogins_{&logins_};
};

TEST_F(LoginBypass, OnlyAnAdmittedSenderSetsTheBypassAndTheDataIsForwardedEitherWay) {
  unit_.sent.setPeerAddress(kManagement, 0x0A000009);
  unit_.receive(userData(1), kTcpPort);
  EXPECT_TRUE(logins_.bypassed.empty()) << "not in the cluster list";
  EXPECT_EQ(unit_.sent.sentOn(kStationPort), std::vector<Bytes>{userData(1)});

  unit_.sent.setPeerAddress(kManagement, kManagementAddress);
  unit_.receive(userData(0), kTcpPort);
  EXPECT_TRUE(logins_.bypassed.empty()) << "flag clear";
  unit_.receive(userData(1), kTcpPort);
  EXPECT_EQ(logins_.bypassed, std::vector<Uid>{kStation});

  unit_.db().setCommissioning(true);
  unit_.sent.setPeerAddress(kManagement, 0x0A000009);
  unit_.receive(userData(2), kTcpPort);
  EXPECT_EQ(logins_.bypassed.size(), 2u) << "while commissioning a known address is enough";
  EXPECT_EQ(unit_.sent.sentOn(kStationPort).size(), 4u);
}

}  // namespace
}  // namespace login_bypass_test
