// Server pods updated as the management software drives it over TCP 9734:
// START FTP SERVER, the pod archive (cipupdate.tar, built here byte by
// byte) put into the upload folder, STOP FTP SERVER, then START UPGRADE for
// a list of pods or for one pod. Each pod is a simulated boot loader that
// records the images it was sent, so the test sees every byte, the order
// of the images and their init codes. Failures: a silent loader, one that
// rejects the image, one that does not come back after the upgrade
// command, and archives that must not be unpacked at all.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "sim/SimPodLoader.h"
#include "tests/matrixapp/ManagementClient.h"
#include "tests/matrixapp/MatrixAppProcess.h"
#include "tests/matrixapp/UpdateTestUnit.h"

namespace e2e {
namespace pod_update_test {
using namespace update_unit;
namespace {

using Clock = std::chrono::steady_clock;
using Image = sim::SimPodLoader::Image;

constexpr uint8_t kSystem = 0x80;
constexpr uint8_t kTransferSend = 0x06;
// Purposes and results.
constexpr uint8_t kFailedToOpenFile = 4;
constexpr uint8_t kCipDatalinkDown = 32;
constexpr uint8_t kNoResponseFromCip = 33;
// The update type of a list of pods.
constexpr uint8_t kPodList = 1;
// The loader's init and download codes.
constexpr uint8_t kProgramInit = 17;
constexpr uint8_t kDownload = 18;
constexpr uint8_t kProgramFpgaInit = 26;
constexpr uint8_t kProgramFpga = 27;
constexpr int kAttempts = 5;
constexpr size_t kSectorSize = 128;
// At this scale the pod's 10 s restart wait is 0.5 s, a whole update of
// three images about 2.5 s and five failed attempts about 4.5 s.
constexpr const char* kTimeScale = "0.05";
constexpr int kUpdateMs = 30000;
constexpr int kDiscoveryMs = 10000;
constexpr int kStatusPauseMs = 50;

// `size` bytes that differ from image to image (`seed`) and within it.
Bytes imageBytes(size_t size, uint8_t seed) {
  Bytes bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(size_t{seed} * 31 + i * 7 + i / 256);
  return bytes;
}

// What the loader holds of a file: whole sectors, the last one filled up
// with 0xFF.
Bytes inSectors(Bytes file) {
  file.resize((file.size() + kSectorSize - 1) / kSectorSize * kSectorSize, 0xFF);
  return file;
}

// --- The archive: ustar headers and data in blocks of 512 bytes ----------

struct Member {
  // A regular file (kind '0') unless `kind` says otherwise.
  Member(std::string name, Bytes data, char kind = '0', std::string linkName = "")
      : name(std::move(name)), data(std::move(data)), kind(kind), linkName(std::move(linkName)) {}

  std::string name;
  Bytes data;
  char kind;
  std::string linkName;  // of a link
};

void putText(Bytes& block, size_t at, const std::string& text) {
  std::copy(text.begin(), text.end(), block.begin() + at);
}

// `value` in octal, `digits` wide with leading zeros.
std::string octal(uint64_t value, int digits) {
  char text[32];
  std::snprintf(text, sizeof text, "%0*llo", digits, static_cast<unsigned long long>(value));
  return text;
}

Bytes tarHeader(const Member& member) {
  Bytes block(512, 0);
  putText(block, 0, member.name);
  putText(block, 100, "0000644");
  putText(block, 108, "0000000");
  putText(block, 116, "0000000");
  putText(block, 124, octal(member.data.size(), 11));
  putText(block, 136, octal(0, 11));
  putText(block, 148, "        ");  // the checksum counts its own field as blanks
  block[156] = uint8_t(member.kind);
  putText(block, 157, member.linkName);
  putText(block, 257, "ustar");
  putText(block, 263, "00");
  unsigned sum = 0;
  for (uint8_t byte : block) sum += byte;
  putText(block, 148, octal(sum, 6));
  block[154] = 0;
  return block;
}

// The archive of `members`, ended by two zero blocks.
Bytes ustar(const std::vector<Member>& members) {
  Bytes archive;
  for (const Member& member : members) {
    const Bytes header = tarHeader(member);
    archive.insert(archive.end(), header.begin(), header.end());
    archive.insert(archive.end(), member.data.begin(), member.data.end());
    archive.resize((archive.size() + 511) / 512 * 512, 0);
  }
  archive.resize(archive.size() + 1024, 0);
  return archive;
}

// SoftwareUpdateMultipleNet for a list of pods with `purpose`.
Bytes listRequest(uint8_t purpose, const std::vector<Bytes>& pods = {}) {
  return multipleNet(purpose, kPodList, pods);
}

bool isResultList(const Bytes& packet) {
  return packet.size() >= 21 && packet[3] == kSoftwareUpdateResultNet &&
         (packet.size() - 21) % 9 == 0;
}

// A list's results: all OK, or the pods that failed with their codes.
struct Results {
  bool allOk = false;
  std::vector<std::pair<Bytes, uint8_t>> failed;
};

Results resultsOf(const Bytes& packet) {
  Results results;
  results.allOk = packet[20] == 1;
  for (size_t at = 21; at + 9 <= packet.size(); at += 9)
    results.failed.emplace_back(Bytes(packet.begin() + at, packet.begin() + at + 8),
                                packet[at + 8]);
  return results;
}

// The regular files and folders in `folder`.
std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool isTransfer(const Bytes& packet) { return packet.size() > 3 && packet[3] == kTransferSend; }
bool isInfoRequest(const Bytes& packet) {
  return packet.size() == 22 && packet[3] == kSystem && packet[20] == 1 && packet[21] == 12;
}

// Whether the unit asked the pod for its information after its last
// transfer message.
bool askedForInfoAfterTransfer(const sim::SimPodLoader& pod) {
  const std::vector<Bytes> packets = pod.receivedPackets();
  const auto lastTransfer = std::find_if(packets.rbegin(), packets.rend(), isTransfer);
  return lastTransfer != packets.rend() &&
         std::any_of(packets.rbegin(), lastTransfer, isInfoRequest);
}

void expectImage(const Image& image, uint8_t initScp, uint8_t downloadScp, const Bytes& file,
                 bool run, const std::string& what) {
  EXPECT_EQ(image.initScp, initScp) << what;
  EXPECT_EQ(image.downloadScp, downloadScp) << what;
  EXPECT_EQ(image.data, inSectors(file)) << what;
  EXPECT_EQ(image.run, run) << what;
}

// A unit with debug switches 1, 18 and 19.
class MatrixAppPodUpdate : public UpdateTestUnit {
 protected:
  MatrixAppPodUpdate()
      : UpdateTestUnit(
            {kTimeScale,
             {debug_switch::kCritical, debug_switch::kDiscovery, debug_switch::kUpgrades}}) {}

  void TearDown() override {
    for (auto& pod : pods_) pod->stop();
  }

  // A loader on `port`, set up by `configure`, discovered by the unit as a
  // pod running its application.
  sim::SimPodLoader& addPod(int port,
                            const std::function<void(sim::SimPodLoader&)>& configure = {}) {
    pods_.push_back(std::make_unique<sim::SimPodLoader>(app_->folder(), port));
    sim::SimPodLoader& pod = *pods_.back();
    if (configure) configure(pod);
    EXPECT_TRUE(pod.plugIn());
    pod.start();
    EXPECT_TRUE(app_->waitForOutput("DeviceDiscovery::systemInfoReported - port " + hexPort(port) +
                                        " Device Name[" + pod.name() + "]",
                                    kDiscoveryMs))
        << app_->output();
    return pod;
  }

  // A new update cycle with `archive` uploaded: START FTP SERVER (after
  // ending a finished cycle with its results), the archive, STOP FTP
  // SERVER.
  bool uploadArchive(const Bytes& archive) {
    bool started = false;
    for (int tries = 0; tries < 4 && !started; ++tries) {
      EXPECT_TRUE(client_->send(control(kStartFtpServer)));
      const Bytes reply = awaitPacket(
          [](const Bytes& p) {
            return answers(p, kControl, {kFtpStarted}) || p[3] == kSoftwareUpdateMultipleNet;
          },
          ManagementClient::kReplyMs);
      started = answers(reply, kControl, {kFtpStarted});
      if (!started) askFor(listRequest(kGetResults), isResultList);
    }
    if (!started) return false;
    storeUpload("cipupdate.tar", archive);
    return !askFor(control(kStopFtpServer), answer(kControl, {kFtpStopped})).empty();
  }

  // Asks for the progress until it is 100 (bounded); whether it got there.
  bool progressReaches100(int timeoutMs = kUpdateMs) {
    const auto isStatus = [](const Bytes& p) {
      return p.size() == 23 && p[3] == kSoftwareUpdateStatus;
    };
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < deadline) {
      const Bytes status = askFor(statusRequest(), isStatus);
      if (!status.empty() && status[21] == 100) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(kStatusPauseMs));
    }
    return false;
  }

  Results results() {
    const Bytes packet = askFor(listRequest(kGetResults), isResultList);
    EXPECT_FALSE(packet.empty());
    return packet.empty() ? Results{} : resultsOf(packet);
  }

  std::vector<std::unique_ptr<sim::SimPodLoader>> pods_;
};

TEST_F(MatrixAppPodUpdate, TwoPodsTakeTheArchivesImagesInOrderAndAllReportOk) {
  sim::SimPodLoader& first = addPod(129);
  // The second asks for sector 1 of each image twice.
  sim::SimPodLoader& second = addPod(131, [](sim::SimPodLoader& pod) { pod.repeatSector(1, 1); });
  const Bytes boot = imageBytes(300, 1);
  const Bytes application = imageBytes(1000, 2);
  const Bytes fpga = imageBytes(2 * kSectorSize, 3);  // whole sectors
  ASSERT_TRUE(
      uploadArchive(ustar({{"cipapp", application}, {"cipfpga", fpga}, {"cipboot", boot}})));

  EXPECT_FALSE(askFor(listRequest(kStartUpgrade, {first.uid(), second.uid()}),
                      answer(kSoftwareUpdateMultipleNet, {kUpgradeStarted, 1}))
                   .empty());
  EXPECT_TRUE(progressReaches100()) << app_->output();
  const Results outcome = results();
  EXPECT_TRUE(outcome.allOk);
  EXPECT_TRUE(outcome.failed.empty());

  // A pod starved by a loaded machine can miss its answer time in unit time;
  // the unit then begins that pod again, so its last three images count.
  const auto lastAttempt = [](const sim::SimPodLoader& pod) {
    std::vector<Image> images = pod.images();
    if (images.size() > 3) images.erase(images.begin(), images.end() - 3);
    return images;
  };
  for (sim::SimPodLoader* pod : {&first, &second}) {
    const std::string which = pod->name();
    EXPECT_GE(pod->upgradeCommands(), 1) << which;
    const std::vector<Image> images = lastAttempt(*pod);
    ASSERT_EQ(images.size(), 3u) << which;
    // Boot loader (run at once), application, FPGA image (run at the end).
    expectImage(images[0], kProgramInit, kDownload, boot, true, which + " boot loader");
    expectImage(images[1], kProgramInit, kDownload, application, false, which + " application");
    expectImage(images[2], kProgramFpgaInit, kProgramFpga, fpga, true, which + " FPGA image");
    EXPECT_TRUE(MatrixAppProcess::waitFor([&] { return askedForInfoAfterTransfer(*pod); }, 5000))
        << which << " is asked for its new version";
    EXPECT_EQ(pod->applicationVersion(), sim::SimPodLoader::kNewApplicationVersion);
  }
  EXPECT_EQ(lastAttempt(second)[0].sectors, (std::vector<uint16_t>{0, 1, 1, 2}))
      << "a sector asked for again is sent again";
  EXPECT_EQ(lastAttempt(first)[1].sectors, (std::vector<uint16_t>{0, 1, 2, 3, 4, 5, 6, 7}));
  for (auto& pod : pods_) pod->stop();
  EXPECT_TRUE(first.problems().empty()) << first.problems().front();
  EXPECT_TRUE(second.problems().empty()) << second.problems().front();
}

TEST_F(MatrixAppPodUpdate, OnePodIsAnsweredWithItsResult) {
  sim::SimPodLoader& pod = addPod(129);
  const Bytes application = imageBytes(700, 4);
  ASSERT_TRUE(uploadArchive(ustar({{"cipapp", application}})));
  EXPECT_FALSE(askFor(startUpgrade(pod.uid()),
                      answer(kSoftwareUpgrade, joined({{kSuccess}, pod.uid()})), kUpdateMs)
                   .empty())
      << app_->output();
  const std::vector<Image> images = pod.images();
  ASSERT_EQ(images.size(), 1u);
  expectImage(images[0], kProgramInit, kDownload, application, true, "application alone");
  EXPECT_EQ(pod.upgradeCommands(), 1);
}

// The refused requests leave the update under way alone: its pod goes on
// to its result 0 and the cycle's results are all OK. In the next cycle a
// list is refused while another list runs.
TEST_F(MatrixAppPodUpdate, ASecondRequestWhileAnUpdateRunsIsRefused) {
  sim::SimPodLoader& first = addPod(129);
  sim::SimPodLoader& second = addPod(130);
  sim::SimPodLoader& third = addPod(131);
  const Bytes application = imageBytes(700, 4);
  const Bytes archive = ustar({{"cipapp", application}});
  ASSERT_TRUE(uploadArchive(archive));
  ASSERT_TRUE(client_->send(startUpgrade(first.uid())));
  // The unit takes a short packet from a read of its own, so the next one
  // waits until the update has begun.
  ASSERT_TRUE(MatrixAppProcess::waitFor([&] { return first.upgradeCommands() == 1; }, kUpdateMs));
  // The first pod's result may come while a refusal is awaited.
  const PacketWanted firstResult = answer(kSoftwareUpgrade, joined({{kSuccess}, first.uid()}));
  bool firstSucceeded = false;
  const auto notingFirstResult = [&](const PacketWanted& wanted) -> PacketWanted {
    return [&firstSucceeded, firstResult, wanted](const Bytes& packet) {
      firstSucceeded = firstSucceeded || firstResult(packet);
      return wanted(packet);
    };
  };
  EXPECT_FALSE(askFor(startUpgrade(second.uid()),
                      notingFirstResult(
                          answer(kSoftwareUpgrade, joined({{kCipUpdateFailed}, second.uid()}))))
                   .empty())
      << app_->output();
  EXPECT_FALSE(askFor(listRequest(kStartUpgrade, {third.uid()}),
                      notingFirstResult(answer(kSoftwareUpdateMultipleNet, {kBusy, 1})))
                   .empty());
  if (!firstSucceeded) firstSucceeded = !awaitPacket(firstResult, kUpdateMs).empty();
  EXPECT_TRUE(firstSucceeded) << app_->output();
  const Results outcome = results();
  EXPECT_TRUE(outcome.allOk);
  EXPECT_TRUE(outcome.failed.empty());
  const std::vector<Image> images = first.images();
  ASSERT_EQ(images.size(), 1u);
  expectImage(images[0], kProgramInit, kDownload, application, true, "the update under way");
  EXPECT_EQ(first.upgradeCommands(), 1);
  EXPECT_EQ(second.upgradeCommands(), 0);

  ASSERT_TRUE(uploadArchive(archive));
  EXPECT_FALSE(askFor(listRequest(kStartUpgrade, {second.uid()}),
                      answer(kSoftwareUpdateMultipleNet, {kUpgradeStarted, 1}))
                   .empty());
  EXPECT_FALSE(askFor(listRequest(kStartUpgrade, {third.uid()}),
                      answer(kSoftwareUpdateMultipleNet, {kBusy, 1}))
                   .empty());
  EXPECT_EQ(third.upgradeCommands(), 0);
}

TEST_F(MatrixAppPodUpdate, PodsThatFailAreReportedWithTheirCodes) {
  sim::SimPodLoader& silent = addPod(129, [](sim::SimPodLoader& pod) { pod.setSilent(true); });
  sim::SimPodLoader& rejecting =
      addPod(130, [](sim::SimPodLoader& pod) { pod.setRejecting(true); });
  sim::SimPodLoader& gone = addPod(131, [](sim::SimPodLoader& pod) { pod.setStayUnplugged(true); });
  ASSERT_TRUE(uploadArchive(ustar({{"cipapp", imageBytes(400, 5)}})));
  EXPECT_FALSE(askFor(listRequest(kStartUpgrade, {silent.uid(), rejecting.uid(), gone.uid()}),
                      answer(kSoftwareUpdateMultipleNet, {kUpgradeStarted, 1}))
                   .empty());
  EXPECT_TRUE(progressReaches100()) << app_->output();
  const Results outcome = results();
  EXPECT_FALSE(outcome.allOk);
  using Failed = std::vector<std::pair<Bytes, uint8_t>>;
  EXPECT_EQ(outcome.failed, (Failed{{silent.uid(), kNoResponseFromCip},
                                    {rejecting.uid(), kInvalidUpdateFile},
                                    {gone.uid(), kCipDatalinkDown}}));

  const struct {
    sim::SimPodLoader& pod;
    int upgradeCommands;
    size_t inits;
  } table[] = {
      {silent, kAttempts, kAttempts},  // each attempt from the upgrade command on
      {rejecting, 1, 1},               // never retried
      {gone, 1, 0},                    // later commands go to an empty port
  };
  for (const auto& row : table) {
    EXPECT_EQ(row.pod.upgradeCommands(), row.upgradeCommands) << row.pod.name();
    EXPECT_EQ(row.pod.images().size(), row.inits) << row.pod.name();
  }
  EXPECT_FALSE(gone.pluggedIn());
}

TEST_F(MatrixAppPodUpdate, AHostileOrTruncatedArchiveExtractsNothing) {
  sim::SimPodLoader& pod = addPod(129);
  const Bytes application = imageBytes(300, 6);
  const std::string outside = app_->folder() + "/escaped";
  ASSERT_LT(outside.size(), 100u);
  Bytes truncated = ustar({{"cipapp", application}, {"cipboot", imageBytes(600, 7)}});
  truncated.resize(512 + 512 + 512 + 300);  // cipboot's data cut short, no end blocks
  const struct {
    const char* what;
    Bytes archive;
    std::vector<std::string> folder = {"cipupdate.tar"};  // afterwards
  } cases[] = {
      {"parent folder", ustar({{"cipapp", application}, {"../cipapp", application}})},
      {"absolute path", ustar({{"cipapp", application}, {outside, application}})},
      {"symbolic link", ustar({{"cipapp", application}, {"cipboot", {}, '2', "/etc/passwd"}})},
      {"hard link", ustar({{"cipapp", application}, {"cipfpga", {}, '1', "cipapp"}})},
      {"FIFO", ustar({{"cipapp", application}, {"cipfpga", {}, '6'}})},
      {"device", ustar({{"cipapp", application}, {"cipfpga", {}, '3'}})},
      {"truncated", truncated},
      {"boot loader without application",
       ustar({{"cipboot", application}}),
       {"cipboot", "cipupdate.tar"}},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(uploadArchive(c.archive)) << c.what;
    EXPECT_FALSE(askFor(startUpgrade(pod.uid()),
                        answer(kSoftwareUpgrade, joined({{kFailedToOpenFile}, pod.uid()})))
                     .empty())
        << c.what;
    EXPECT_EQ(namesIn(app_->file(kUploadFolder)), c.folder) << c.what;
    EXPECT_FALSE(std::ifstream(app_->file("home/cipapp")).good()) << c.what;
    EXPECT_FALSE(std::ifstream(outside).good()) << c.what;
  }
  EXPECT_EQ(pod.upgradeCommands(), 0);
}

// A sector message travels in one link frame of at most 255 bytes, where
// each byte 0x9A to 0x9D takes two: a sector with 111 such bytes still
// fits and goes out; one made of them only does not, and the pod is then
// not touched at all rather than left in its loader with part of an image.
TEST_F(MatrixAppPodUpdate, ASectorThatCannotBeFramedFailsTheUpdateBeforeThePodIsTouched) {
  Bytes fits = imageBytes(3 * kSectorSize, 8);
  for (size_t i = 0; i < kSectorSize; ++i) fits[kSectorSize + i] = i < 111 ? 0x9A + i % 4 : 0x11;
  Bytes tooLong = imageBytes(3 * kSectorSize, 9);
  std::fill(tooLong.begin() + kSectorSize, tooLong.begin() + 2 * kSectorSize, 0x9A);
  const struct {
    const char* what;
    int port;
    Bytes application;
    uint8_t result;
    int upgradeCommands;
  } cases[] = {
      {"111 escaped bytes", 129, fits, kSuccess, 1},
      {"128 escaped bytes", 130, tooLong, kCipUpdateFailed, 0},
  };
  for (const auto& c : cases) {
    sim::SimPodLoader& pod = addPod(c.port);
    ASSERT_TRUE(uploadArchive(ustar({{"cipapp", c.application}}))) << c.what;
    EXPECT_FALSE(askFor(startUpgrade(pod.uid()),
                        answer(kSoftwareUpgrade, joined({{c.result}, pod.uid()})), kUpdateMs)
                     .empty())
        << c.what << app_->output();
    EXPECT_EQ(pod.upgradeCommands(), c.upgradeCommands) << c.what;
    if (c.result == kSuccess) {
      const std::vector<Image> images = pod.images();
      ASSERT_EQ(images.size(), 1u) << c.what;
      expectImage(images[0], kProgramInit, kDownload, c.application, true, c.what);
    }
  }
}

}  // namespace
}  // namespace pod_update_test
}  // namespace e2e
