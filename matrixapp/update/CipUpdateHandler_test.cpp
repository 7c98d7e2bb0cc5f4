// The pod update handler with its transfers, against an in-process pod
// loader: the images a pod's loader takes (order, codes, sector bytes),
// results of single and list updates, retries and time-outs, requests
// while busy and refused archives.
#include "matrixapp/update/CipUpdateHandler.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "matrixapp/base/UnitClock.h"
#include "matrixapp/packets/update/SoftwareUpdateMultipleNet.h"
#include "matrixapp/packets/update/SoftwareUpdateResultNet.h"
#include "matrixapp/packets/update/SoftwareUpdateStatus.h"
#include "matrixapp/packets/update/UpdatePackets.h"
#include "matrixapp/testing/FactoryUnit.h"
#include "matrixapp/testing/WaitUntil.h"
#include "matrixapp/update/CipTestPodLoader.h"
#include "platform/FaultInjector.h"

namespace cip_update_handler_test {
namespace {

using namespace cip_update_test;
using Behaviour = CipTestPodLoader::Behaviour;

constexpr PortNumber kFirstPod = 129;
constexpr PortNumber kSecondPod = 130;
constexpr PortNumber kTcp = 121;
const Uid kUnknownPod(0x02, 0x1A, 0x0E, 0x00, 0x09, 0x99, 0x10, 0x10);
const Uid kStation(0x01, 0x1A, 0x0E, 0x00, 0x00, 0x03, 0x40, 0x10);

CipUpdate::Timing fastTiming() {
  CipUpdate::Timing timing;
  timing.upgradeWaitMs = 1;
  timing.linkWaitMs = 30;
  timing.linkPollMs = 10;
  timing.replyWaitMs = 100;
  timing.bootRunMs = 2;
  timing.runMs = 1;
  return timing;
}

class CipUpdateHandlerTest : public ::testing::Test {
 protected:
  CipUpdateHandlerTest() {
    loader.answerTo(&handler);
    EXPECT_TRUE(unit.db().addConnectedCip(kFirstPod, 1, pod(kFirstPod)));
    EXPECT_TRUE(unit.db().addConnectedCip(kSecondPod, 1, pod(kSecondPod)));
  }

  Uid pod(PortNumber port) const { return loader.podOn(port); }
  std::string folderFile(const std::string& name) {
    return unit.unit().file("home/adminupgrade_user/" + name);
  }
  void upload(const std::vector<ArchiveMember>& members) {
    writeFile(folderFile(CipUpdateHandler::kArchiveName), archiveOf(members));
  }

  bool startSingle(const Uid& target) {
    SoftwareUpgradeZor request(FactoryUnit::kOwnUid, SoftwareUpdatePurpose::START_UPGRADE, target);
    request.setPort(kTcp);
    return handler.handle(request);
  }
  bool list(int32_t purpose, bool parallel, std::vector<Uid> devices = {}) {
    SoftwareUpdateMultipleNetZor request(FactoryUnit::kOwnUid, purpose, parallel,
                                         std::move(devices));
    request.setPort(kTcp);
    return handler.handle(request);
  }
  // The replies on the TCP port so far.
  std::vector<Bytes> replies() { return unit.sent.sentOn(kTcp); }
  bool waitForReplies(size_t count) {
    return waitUntil([&] { return replies().size() >= count; }, 20000);
  }
  bool waitForEnd() {
    return waitUntil([&] { return handler.isUpdateComplete(); }, 20000);
  }
  // Result of the single update answered in reply `index`.
  int32_t singleResult(size_t index) {
    const Bytes reply = replies().at(index);
    return SoftwareUpgradeZor(reply.data(), reply.size()).purpose();
  }
  std::vector<SoftwareUpdateResultNet::Entry> results() {
    const size_t before = replies().size();
    EXPECT_TRUE(list(SoftwareUpdatePurpose::GET_RESULTS, false));
    const Bytes reply = replies().at(before);
    return SoftwareUpdateResultNetZor(reply.data(), reply.size()).entries();
  }
  size_t upgradeCommands(PortNumber port) { return unit.sent.sentOn(port).size(); }

  FactoryUnit unit{{registerUpdatePackets}};
  CipTestPodLoader loader;
  CipUpdateHandler handler{FactoryUnit::kServerPorts, loader, UnitClock::platform(), fastTiming()};
};

const Bytes kBoot = imageOf(300, 1);  // a short last sector
const Bytes kApp = imageOf(256, 2);   // whole sectors only
const Bytes kFpga = imageOf(1, 3);

TEST_F(CipUpdateHandlerTest, ASinglePodTakesEveryImageInOrderAndTheUpdateSucceeds) {
  upload({{"cipapp", kApp}, {"cipfpga", kFpga}, {"cipboot", kBoot}});
  ASSERT_TRUE(startSingle(pod(kFirstPod)));
  ASSERT_TRUE(waitForReplies(1));
  EXPECT_EQ(singleResult(0), SoftwareUpdatePurpose::SUCCESS);
  EXPECT_TRUE(handler.isUpdateComplete());

  const std::vector<LoadedImage> images = loader.images(kFirstPod);
  ASSERT_EQ(images.size(), 3u);
  const struct {
    int32_t init, download;
    Bytes file;
  } expected[] = {{17, 18, kBoot}, {17, 18, kApp}, {26, 27, kFpga}};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(images[i].initScp, expected[i].init);
    EXPECT_EQ(images[i].downloadScp, expected[i].download);
    EXPECT_EQ(images[i].bytes, padded(expected[i].file));
  }
  EXPECT_EQ(loader.events(kFirstPod), "down scan-off init17 run init17 init26 run up scan-on ")
      << "the boot loader runs at its end, the last file at the end";
  // Wire forms: init, sector 2 of the boot loader (44 bytes, then 0xFF), run.
  const std::vector<Bytes> messages = loader.messages(kFirstPod);
  EXPECT_EQ(messages.front(), (Bytes{0x70, 0x70, 0x06, 0x06, 0x01, 0x00, 0x00, 0x01, 0x11}));
  const Bytes& third = messages.at(3);
  ASSERT_EQ(third.size(), 139u);
  EXPECT_EQ(Bytes(third.begin(), third.begin() + 11),
            (Bytes{0x70, 0x70, 0x88, 0x06, 0x01, 0x00, 0x00, 0x83, 0x12, 0x00, 0x02}));
  EXPECT_EQ(Bytes(third.begin() + 11, third.begin() + 55), Bytes(kBoot.begin() + 256, kBoot.end()));
  EXPECT_EQ(Bytes(third.begin() + 55, third.end()), Bytes(84, 0xFF));
  EXPECT_EQ(messages.at(4), (Bytes{0x70, 0x70, 0x06, 0x06, 0x01, 0x00, 0x00, 0x01, 0x14}));
  // UPGRADE FIRMWARE before, System GET INFO after.
  const std::vector<Bytes> commands = unit.sent.sentOn(kFirstPod);
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[0][3], 0x45);
  EXPECT_EQ(commands[0][20], 18);
}

}  // namespace
}  // namespace cip_update_handler_test
