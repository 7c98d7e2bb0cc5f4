// A simulated pod's boot loader driven by a link master as the switch
// drives it: the upgrade command restarts the pod into its loader, an init
// is answered with the request for sector 0, each sector is stored at its
// offset and answered with the request for the next, a run closes the image
// and the pod then reports its new version. The knobs change what the
// loader asks for.
#include "sim/SimPodLoader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "platform/TestUnit.h"
#include "sim/PodLinkMaster.h"
#include "sim/SimPackets.h"

namespace sim_pod_loader_test {
namespace {

using sim::Bytes;
using Image = sim::SimPodLoader::Image;

constexpr int kPodPort = 130;
constexpr int kLinkWaitMs = 2000;
constexpr const char* kUnplugged = "/dev/dlin1 peer unplugged\n";
const Bytes kZor = {0x01, 0x1A, 0x0E, 0x00, 0x00, 0x42, 0x20, 0x10};
const Bytes kPod = {0x01, 0x1A, 0x0E, 0x00, 0x00, 0x82, 0x10, 0x10};

using sim::joined;

// The switch's messages to the loader, byte for byte.
Bytes upgradeFirmware() { return joined({{0x60, 0x60, 0x12, 0x45}, kPod, kZor, {0x12}}); }
Bytes init(uint8_t scp) { return {0x70, 0x70, 0x06, 0x06, 0x01, 0x00, 0x00, 0x01, scp}; }
Bytes run() { return {0x70, 0x70, 0x06, 0x06, 0x01, 0x00, 0x00, 0x01, 0x14}; }
Bytes sector(uint8_t scp, uint16_t n, const Bytes& data) {
  return joined(
      {{0x70, 0x70, 0x88, 0x06, 0x01, 0x00, 0x00, 0x83, scp, uint8_t(n >> 8), uint8_t(n)}, data});
}
// The loader's request for sector n (SECTOR_DONE).
Bytes request(uint16_t n) {
  return {0x70, 0x70, 0x08, 0x06, 0x01, 0x00, 0x00, 0x03, 0x13, uint8_t(n >> 8), uint8_t(n)};
}
// 128 bytes counting up from `first`.
Bytes counting(uint8_t first) {
  Bytes data(128);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(first + i);
  return data;
}

class PodLoaderLink : public ::testing::Test {
 protected:
  PodLoaderLink() : unit_({{"server_ports", "16"}, {"time_scale", "0.5"}}) {
    unit_.env().startLinks();
    usePod([](sim::SimPodLoader&) {});
  }
  ~PodLoaderLink() override { pod_->stop(); }

  // A fresh pod on the port, set up by `configure` before it is plugged in.
  void usePod(const std::function<void(sim::SimPodLoader&)>& configure) {
    if (pod_) pod_->stop();
    pod_ = std::make_unique<sim::SimPodLoader>(unit_.folder(), kPodPort);
    configure(*pod_);
    EXPECT_TRUE(pod_->plugIn());
    EXPECT_TRUE(linkShows(true));
    pod_->start();
  }

  bool plugged() { return (unit_.env().links().serverBitmap() >> (kPodPort - 129)) & 1; }
  // Waits (bounded) until the unit sees the pod plugged in or not.
  bool linkShows(bool pluggedIn, int timeoutMs = kLinkWaitMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (plugged() != pluggedIn) {
      if (std::chrono::steady_clock::now() >= end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }

  // Sends `packet` to the pod, then polls it up to `polls` times until a
  // packet comes back; that packet.
  std::optional<Bytes> exchange(const Bytes& packet, int polls = 3) {
    return link_.exchange(packet, polls);
  }

  // How often the unit's log tells the pod's link was dropped.
  size_t unplugs() const {
    const std::string log = unit_.readFile("var/log/devices.log");
    size_t count = 0;
    for (size_t at = log.find(kUnplugged); at != std::string::npos;
         at = log.find(kUnplugged, at + 1))
      ++count;
    return count;
  }
  // Waits (bounded) until the log tells more than `before` unplugs.
  bool unpluggedAfter(size_t before) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLinkWaitMs);
    while (unplugs() <= before) {
      if (std::chrono::steady_clock::now() >= end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }

  // The upgrade command, and the pod back on its link in its loader.
  void enterLoader() {
    const size_t before = unplugs();
    EXPECT_FALSE(exchange(upgradeFirmware(), 1));
    EXPECT_TRUE(unpluggedAfter(before)) << "the pod restarts";
    EXPECT_TRUE(linkShows(true)) << "into its loader";
    EXPECT_TRUE(pod_->inLoader());
  }

  platform::TestUnit unit_;
  sim::PodLinkMaster link_{kPodPort};
  std::unique_ptr<sim::SimPodLoader> pod_;
};

TEST_F(PodLoaderLink, TheLoaderAsksForEachSectorStoresItAndRunsTheNewVersion) {
  ASSERT_EQ(pod_->uid(), kPod);
  enterLoader();
  EXPECT_EQ(pod_->upgradeCommands(), 1);
  EXPECT_EQ(pod_->applicationVersion(), 0u);

  // Sector 0 is asked for at the first poll after the init.
  EXPECT_EQ(exchange(init(17), 1), request(0));
  EXPECT_EQ(exchange(sector(18, 0, counting(0))), request(1));
  Bytes last = counting(0x80);
  std::fill(last.begin() + 44, last.end(), 0xFF);
  EXPECT_EQ(exchange(sector(18, 1, last)), request(2));
  // The switch found nothing at sector 2: the next init ends the image.
  EXPECT_EQ(exchange(init(26), 1), request(0));
  EXPECT_EQ(exchange(sector(27, 0, counting(7))), request(1));
  EXPECT_FALSE(exchange(run()));

  const std::vector<Image> images = pod_->images();
  ASSERT_EQ(images.size(), 2u);
  EXPECT_EQ(images[0].initScp, 17);
  EXPECT_EQ(images[0].downloadScp, 18);
  EXPECT_EQ(images[0].sectors, (std::vector<uint16_t>{0, 1}));
  EXPECT_EQ(images[0].data, joined({counting(0), last}));
  EXPECT_FALSE(images[0].run);
  EXPECT_EQ(images[1].initScp, 26);
  EXPECT_EQ(images[1].downloadScp, 27);
  EXPECT_EQ(images[1].data, counting(7));
  EXPECT_TRUE(images[1].run);

  // Running the new version, the pod tells it in its firmware block.
  std::optional<Bytes> info =
      exchange(joined({{0x60, 0x60, 0x13, 0x80}, kPod, kZor, {0x01, 0x0C}}));
  ASSERT_TRUE(info);
  ASSERT_EQ(info->size(), 82u);
  EXPECT_EQ(Bytes(info->begin() + 62, info->begin() + 68), (Bytes{9, 3, 1, 2, 3, 5}));
  pod_->stop();
  EXPECT_TRUE(pod_->problems().empty()) << pod_->problems().front();
}

TEST_F(PodLoaderLink, SectorsAreStoredAtTheirOffsetsWhateverTheOrder) {
  enterLoader();
  EXPECT_EQ(exchange(init(17), 1), request(0));
  EXPECT_EQ(exchange(sector(18, 2, counting(2))), request(3));
  EXPECT_EQ(exchange(sector(18, 0, counting(0))), request(1));
  EXPECT_FALSE(exchange(run()));
  const std::vector<Image> images = pod_->images();
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].data, joined({counting(0), Bytes(128, 0), counting(2)}));
}

TEST_F(PodLoaderLink, KnobsChangeWhatTheLoaderAsksFor) {
  const Bytes rejection = joined({{0x60, 0x60, 0x1A, 0x4D}, kZor, kPod, {0x05}, kPod});
  const struct {
    const char* knob;
    std::function<void(sim::SimPodLoader&)> configure;
    bool upgraded;
    std::optional<Bytes> initAnswer;
  } cases[] = {
      {"none", [](sim::SimPodLoader&) {}, true, request(0)},
      {"silent", [](sim::SimPodLoader& pod) { pod.setSilent(true); }, true, std::nullopt},
      {"rejecting", [](sim::SimPodLoader& pod) { pod.setRejecting(true); }, true, rejection},
      {"no upgrade command", [](sim::SimPodLoader&) {}, false, std::nullopt},
  };
  for (const auto& c : cases) {
    usePod(c.configure);
    if (c.upgraded) enterLoader();
    EXPECT_EQ(exchange(init(17)), c.initAnswer) << c.knob;
    EXPECT_EQ(pod_->images().size(), c.upgraded ? 1u : 0u) << c.knob;
    pod_->stop();
    EXPECT_TRUE(pod_->problems().empty()) << c.knob;
  }
}

TEST_F(PodLoaderLink, ARepeatedSectorIsAskedForAgainBeforeTheNext) {
  usePod([](sim::SimPodLoader& pod) { pod.repeatSector(1, 2); });
  enterLoader();
  EXPECT_EQ(exchange(init(17), 1), request(0));
  EXPECT_EQ(exchange(sector(18, 0, counting(0))), request(1));
  EXPECT_EQ(exchange(sector(18, 1, counting(1))), request(1));
  EXPECT_EQ(exchange(sector(18, 1, counting(1))), request(1));
  EXPECT_EQ(exchange(sector(18, 1, counting(1))), request(2));
  EXPECT_EQ(pod_->images().at(0).sectors, (std::vector<uint16_t>{0, 1, 1, 1}));
}

TEST_F(PodLoaderLink, WithoutReplugTheLinkStaysUpThroughTheUpgradeCommand) {
  usePod([](sim::SimPodLoader& pod) { pod.setReplug(false); });
  const size_t before = unplugs();
  EXPECT_FALSE(exchange(upgradeFirmware(), 1));
  EXPECT_TRUE(pod_->inLoader());
  EXPECT_EQ(exchange(init(17), 1), request(0));
  EXPECT_EQ(unplugs(), before);
}

TEST_F(PodLoaderLink, APodToldToStayUnpluggedDoesNotComeBack) {
  usePod([](sim::SimPodLoader& pod) { pod.setStayUnplugged(true); });
  EXPECT_FALSE(exchange(upgradeFirmware(), 1));
  EXPECT_TRUE(linkShows(false));
  EXPECT_FALSE(linkShows(true, 200));
  EXPECT_EQ(pod_->upgradeCommands(), 1);
}

TEST_F(PodLoaderLink, MessagesNotInTheSwitchsFormAreProblems) {
  enterLoader();
  EXPECT_FALSE(exchange({0x70, 0x70, 0x06, 0x06, 0x02, 0x00, 0x00, 0x01, 0x11}))
      << "transfer type FPGA";
  EXPECT_FALSE(exchange(sector(18, 0, counting(0)))) << "no init before it";
  EXPECT_EQ(exchange(init(17), 1), request(0));
  EXPECT_EQ(exchange(sector(27, 0, counting(0))), request(1)) << "wrong SCP, stored all the same";
  pod_->stop();
  EXPECT_EQ(pod_->problems().size(), 3u);
}

}  // namespace
}  // namespace sim_pod_loader_test
