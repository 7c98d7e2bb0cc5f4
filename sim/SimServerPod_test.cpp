// A simulated pod identifies itself to the switch's link master: after a
// DevicePing its echo, after a ComponentIdRequest its block list, each as
// the answer to a later poll; and a test finds what the pod received with
// waitFor.
#include "sim/SimServerPod.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/TestUnit.h"
#include "sim/PodLinkMaster.h"
#include "sim/SimPackets.h"

namespace sim_server_pod_test {
namespace {

using sim::Bytes;

constexpr int kPodPort = 130;

class PodLink : public ::testing::Test {
 protected:
  PodLink() : unit_({{"server_ports", "16"}, {"time_scale", "0.5"}}) {
    unit_.env().startLinks();
    pod_ = std::make_unique<sim::SimServerPod>(unit_.folder(), kPodPort);
    EXPECT_TRUE(pod_->plugIn());
    for (int i = 0; i < 1000 && !((unit_.env().links().serverBitmap() >> (kPodPort - 129)) & 1);
         ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    pod_->start();
  }
  ~PodLink() override { pod_->stop(); }

  // Sends `packet` to the pod, then polls it until a packet comes back (at
  // most a few polls); that packet.
  std::optional<Bytes> exchange(const Bytes& packet) { return link_.exchange(packet, 5); }

  platform::TestUnit unit_;
  sim::PodLinkMaster link_{kPodPort};
  std::unique_ptr<sim::SimServerPod> pod_;
};

TEST_F(PodLink, PodAnswersAPingWithItsEchoAndARequestWithItsBlockList) {
  const Bytes uid = {0x01, 0x1A, 0x0E, 0x00, 0x00, 0x82, 0x10, 0x10};
  EXPECT_EQ(pod_->uid(), uid);
  std::optional<Bytes> echo = exchange({0x70, 0x70, 0x01, 0x70});
  ASSERT_TRUE(echo);
  EXPECT_EQ(*echo,
            (Bytes{0x70, 0x70, 0x0A, 0x71, 0x01, 0x1A, 0x0E, 0x00, 0x00, 0x82, 0x10, 0x10, 0x01}));

  std::optional<Bytes> identity = exchange({0x70, 0x70, 0x01, 0x08});
  ASSERT_TRUE(identity);
  Bytes expected = {0x60, 0x60, 0x21, 0x09,                          // header
                    11,   2,    0,    0,    0, 0, 0, 0, 1, 3, 0, 0,  // hardware
                    9,    3,    1,    2,    3, 4, 0, 0, 0, 0,        // firmware
                    9,    6};                                        // identity
  expected.insert(expected.end(), uid.begin(), uid.end());
  EXPECT_EQ(*identity, expected);

  // What the pod received, found by command; each is taken once.
  EXPECT_TRUE(pod_->waitFor(0x08, {}, 0));
  EXPECT_TRUE(pod_->waitFor(
      0x70, [](const Bytes& p) { return p.size() == 4; }, 0));
  EXPECT_FALSE(pod_->waitFor(0x70, {}, 0));
  EXPECT_EQ(pod_->receivedPackets().size(), 2u);
}

// The 30-byte name field of "pod-130".
Bytes podName() {
  Bytes name(30, 0);
  const std::string text = "pod-130";
  for (size_t i = 0; i < text.size(); ++i) name[2 * i + 1] = static_cast<uint8_t>(text[i]);
  return name;
}

using sim::joined;

TEST_F(PodLink, PodAnswersTheSwitchsInformationAndNameRequests) {
  const Bytes pod = {0x01, 0x1A, 0x0E, 0x00, 0x00, 0x82, 0x10, 0x10};
  const Bytes zor = {0x01, 0x1A, 0x0E, 0x00, 0x00, 0x42, 0x20, 0x10};
  std::optional<Bytes> info = exchange(joined({{0x60, 0x60, 0x13, 0x80}, pod, zor, {0x01, 0x0C}}));
  ASSERT_TRUE(info);
  const Bytes list =
      joined({{11, 2, 0, 0, 0, 0, 0, 0, 1, 3, 0, 0, 9, 3, 1, 2, 3, 4, 0, 0, 0, 0, 9, 6}, pod});
  EXPECT_EQ(*info, joined({{0x60, 0x60, 79, 0x8C}, zor, pod, podName(), list}));
  std::optional<Bytes> name = exchange(joined({{0x60, 0x60, 0x13, 0xC0}, pod, zor, {0x01, 0x01}}));
  ASSERT_TRUE(name);
  EXPECT_EQ(*name, joined({{0x60, 0x60, 48, 0xC1}, zor, pod, {0x02}, podName()}));
  // Other purposes are not answered.
  EXPECT_FALSE(exchange(joined({{0x60, 0x60, 0x13, 0xC0}, pod, zor, {0x01, 0x08}})));
}

TEST_F(PodLink, PodInItsBootLoaderAnswersOnlyTheComponentIdRequest) {
  pod_->setApplicationVersion(0);
  const Bytes zor = {0x01, 0x1A, 0x0E, 0x00, 0x00, 0x42, 0x20, 0x10};
  EXPECT_FALSE(exchange({0x70, 0x70, 0x01, 0x70}));
  EXPECT_FALSE(exchange(joined({{0x60, 0x60, 0x13, 0x80}, pod_->uid(), zor, {0x01, 0x0C}})));
  std::optional<Bytes> identity = exchange({0x70, 0x70, 0x01, 0x08});
  ASSERT_TRUE(identity);
  ASSERT_EQ(identity->size(), 36u);
  EXPECT_EQ(Bytes(identity->begin() + 18, identity->begin() + 22), (Bytes{0, 0, 0, 0}))
      << "application version 0";
}

TEST_F(PodLink, OtherPacketsAreOnlyRecorded) {
  const Bytes other = {0x60, 0x60, 0x02, 0x45, 0x01};
  ASSERT_FALSE(exchange(other));
  std::optional<Bytes> received = pod_->waitFor(0x45, {}, 1000);
  ASSERT_TRUE(received);
  EXPECT_EQ(*received, other);
}

}  // namespace
}  // namespace sim_server_pod_test
