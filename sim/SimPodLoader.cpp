/*
 * Simulates a pod that takes new firmware over its server link. Its own thread receives frames:
 * polls are answered from the outgoing_ queue, and data frames go through take(), which records
 * the packet and queues any reply. The upgrade command puts the pod into its loader, where an init
 * opens an image, a stored sector normally leads to the request for the next one, and a run
 * message closes the image. lock_ guards what the thread shares with the accessors, so images and
 * packets can be read while it runs.
 */
#include "sim/SimPodLoader.h"

#include <algorithm>
#include <chrono>

#include "matrixapp/base/PortNumbers.h"
#include "sim/SimUpdatePackets.h"

namespace sim {

namespace pod_loader {
namespace {

constexpr int kReceiveSliceMs = 20;  // how often the thread looks at stop()
// Between acknowledging the upgrade command and dropping the link, so the
// acknowledge reaches the switch first.
constexpr int kAckLeavesMs = 10;
constexpr uint8_t kPodFamily = 0x10;
constexpr uint8_t kSoftwareUpgrade = 0x4D;
constexpr uint8_t kInvalidUpdateFile = 5;
// SCP codes of the switch's transfer messages.
constexpr uint8_t kProgramInit = 17;
constexpr uint8_t kProgramFpgaInit = 26;
// The data count of a sector message: SCP code, sector number, the bytes.
constexpr uint8_t kSectorCount = 3 + transfer::kSectorSize;
// 70 70, count, command, type, block, count, SCP code.
constexpr size_t kShortMessageSize = 9;
constexpr size_t kSectorHeaderSize = 11;
constexpr size_t kSectorMessageSize = kSectorHeaderSize + transfer::kSectorSize;

// A message without sector: init or run with `scp`.
Bytes shortTransfer(uint8_t scp) { return transferMessage({transfer::kFirmware, 0, 0, 1, scp}); }

// The sector message of `packet`'s SCP code, number and bytes, as the
// switch builds it.
Bytes sectorMessageLike(const Bytes& packet) {
  // Rebuilt from the variable bytes alone, so comparing the result with the packet checks the
  // fixed bytes too. Bytes 8 to 10 are read unchecked: the caller tests the size first.
  Bytes data = {transfer::kFirmware, 0, 0, kSectorCount, packet[8], packet[9], packet[10]};
  data.insert(data.end(), packet.begin() + kSectorHeaderSize, packet.end());
  return transferMessage(data);
}

bool isInitScp(uint8_t scp) { return scp == kProgramInit || scp == kProgramFpgaInit; }

}  // namespace
}  // namespace pod_loader

SimPodLoader::SimPodLoader(const std::string& unitFolder, int port)
    : SimLinkPeer(unitFolder, "dlin" + std::to_string(port - kFirstServerPort)),
      persona_{deviceUid(pod_loader::kPodFamily, static_cast<uint16_t>(port)), 1,
               "pod-" + std::to_string(port)} {}

SimPodLoader::~SimPodLoader() { stop(); }

void SimPodLoader::start() {
  // A second start() while the thread runs does nothing; assigning to a joinable std::thread would
  // end the program.
  if (running_.exchange(true)) return;
  thread_ = std::thread([this] { serve(); });
}

void SimPodLoader::stop() {
  running_ = false;
  if (thread_.joinable()) thread_.join();
}

// beginImage() loads the count anew for each image. With (3, 2) sector 3 is asked for three times
// in all: once after sector 2 and twice more after it was stored; then comes sector 4.
void SimPodLoader::repeatSector(uint16_t sector, int extraTimes) {
  repeatedSector_ = sector;
  repeatTimes_ = extraTimes;
}

Bytes SimPodLoader::uid() const {
  std::lock_guard<std::mutex> hold(lock_);
  return persona_.uid;
}

std::string SimPodLoader::name() const {
  std::lock_guard<std::mutex> hold(lock_);
  return persona_.name;
}

uint32_t SimPodLoader::applicationVersion() const {
  std::lock_guard<std::mutex> hold(lock_);
  return persona_.applicationVersion;
}

int SimPodLoader::upgradeCommands() const {
  std::lock_guard<std::mutex> hold(lock_);
  return upgradeCommands_;
}

bool SimPodLoader::inLoader() const {
  std::lock_guard<std::mutex> hold(lock_);
  return inLoader_;
}

std::vector<SimPodLoader::Image> SimPodLoader::images() const {
  std::lock_guard<std::mutex> hold(lock_);
  return images_;
}

std::vector<Bytes> SimPodLoader::receivedPackets() const {
  std::lock_guard<std::mutex> hold(lock_);
  return received_;
}

void SimPodLoader::serve() {
  while (running_) {
    if (!pluggedIn()) {
      pauseFor(pod_loader::kReceiveSliceMs);
      continue;
    }
    if (std::optional<LinkFrame> frame = receiveFrame(pod_loader::kReceiveSliceMs)) answer(*frame);
  }
}

void SimPodLoader::answer(const LinkFrame& frame) {
  if (!frame.valid) return;
  if (frame.type() == BdtpFrameType::MasterQuery) answerPoll(frame.sequence());
  if (frame.isApplicationMessage()) answerData(frame);
}

void SimPodLoader::answerPoll(uint8_t sequence) {
  pollAnswers_.answerPoll(*this, sequence, outgoing_, lock_);
}

void SimPodLoader::answerData(const LinkFrame& frame) {
  // A repeated frame must not reach take(): a sector sent again would queue a second request, and
  // an upgrade command would be counted twice.
  if (pollAnswers_.answeredAsRepeat(*this, frame.sequence())) return;
  const bool upgradeCommand = take(frame.payload);
  sendAck(frame.sequence(), BdtpAckCode::AckOk);
  // Runs after take() has released lock_, so the pauses in restart() do not hold up the accessors.
  if (upgradeCommand) restart();
}

bool SimPodLoader::take(const Bytes& packet) {
  // Held for the whole of take(); takeTransfer() and the image methods it calls rely on it and
  // must not lock again, as std::mutex is not recursive.
  std::lock_guard<std::mutex> hold(lock_);
  received_.push_back(packet);
  // Compared as a whole with the command built for this Uid and the packet's own sender, so the
  // sender is free but the target is not.
  if (packet == addressedPacket(transfer::kControl, persona_.uid, sourceOf(packet),
                                {transfer::kUpgradeFirmware})) {
    switchUid_ = sourceOf(packet);
    ++upgradeCommands_;
    inLoader_ = true;
    imageOpen_ = false;  // a restart loses what was under way
    // Version 0 makes identityAnswer() treat the pod as being in its boot loader until a run sets
    // the new version.
    persona_.applicationVersion = 0;
    outgoing_.clear();
    return true;
  }
  if (inLoader_ && commandOf(packet) == transfer::kTransferSend) {
    takeTransfer(packet);
  } else if (std::optional<Bytes> reply = identityAnswer(packet, persona_)) {
    outgoing_.push_back(*reply);
  }
  return false;
}

void SimPodLoader::takeTransfer(const Bytes& packet) {
  const bool shortForm = packet.size() == pod_loader::kShortMessageSize &&
                         packet == pod_loader::shortTransfer(packet.back());
  if (shortForm && pod_loader::isInitScp(packet.back())) {
    beginImage(packet.back());
  } else if (shortForm && packet.back() == transfer::kRun) {
    closeImage(true);
  } else if (packet.size() == pod_loader::kSectorMessageSize &&
             packet == pod_loader::sectorMessageLike(packet)) {
    storeSector(packet[8], static_cast<uint16_t>(packet[9] << 8 | packet[10]), packet);
  } else {
    noteProblem("unexpected transfer message: " + hexText(packet));
  }
}

void SimPodLoader::beginImage(uint8_t initScp) {
  // An image still open is closed as not run and kept in images_. The new one gets its entry even
  // if it is then rejected.
  closeImage(false);
  images_.push_back(Image{initScp, 0, {}, {}, false});
  imageOpen_ = true;
  repeatsLeft_ = repeatTimes_;
  if (rejecting_) {
    Bytes fields = {pod_loader::kInvalidUpdateFile};
    fields.insert(fields.end(), persona_.uid.begin(), persona_.uid.end());
    outgoing_.push_back(
        addressedPacket(pod_loader::kSoftwareUpgrade, switchUid_, persona_.uid, fields));
  } else if (!silent_) {
    outgoing_.push_back(sectorRequest(0));
  }
}

void SimPodLoader::storeSector(uint8_t downloadScp, uint16_t sector, const Bytes& packet) {
  if (!imageOpen_) {
    noteProblem("sector " + std::to_string(sector) + " without an init");
    return;
  }
  Image& image = images_.back();
  // Init 17 goes with sector code 18, and 26 with 27. A mismatch is noted, but the sector is
  // stored all the same.
  if (downloadScp != image.initScp + 1)
    noteProblem("sector SCP " + std::to_string(downloadScp) + " after init SCP " +
                std::to_string(image.initScp));
  image.downloadScp = downloadScp;
  image.sectors.push_back(sector);
  // Placed by number, not by arrival: sector 2 starts at 2 * kSectorSize, and skipped sectors stay
  // zero. max() keeps a lower or repeated sector from cutting off data already stored.
  const size_t offset = size_t{sector} * transfer::kSectorSize;
  image.data.resize(std::max(image.data.size(), offset + transfer::kSectorSize));
  std::copy(packet.begin() + pod_loader::kSectorHeaderSize, packet.end(),
            image.data.begin() + offset);
  if (silent_) return;
  if (sector == repeatedSector_ && repeatsLeft_ > 0) {
    --repeatsLeft_;
    outgoing_.push_back(sectorRequest(sector));
  } else {
    outgoing_.push_back(sectorRequest(static_cast<uint16_t>(sector + 1)));
  }
}

// Leaves inLoader_ set, so another init can open an image without a new upgrade command.
void SimPodLoader::closeImage(bool run) {
  if (!imageOpen_) {
    if (run) noteProblem("run without an image");
    return;
  }
  images_.back().run = run;
  imageOpen_ = false;
  if (run) persona_.applicationVersion = kNewApplicationVersion;
}

void SimPodLoader::restart() {
  if (!replug_ && !stayUnplugged_) return;
  if (!pauseFor(pod_loader::kAckLeavesMs)) return;
  unplug();
  pollAnswers_.forget();
  if (!stayUnplugged_ && pauseFor(kReplugPauseMs)) plugIn();
}

// Sleeps in 2 ms steps so that stop() cuts it short; false means the thread is to end, and
// restart() then skips its next step.
bool SimPodLoader::pauseFor(int ms) const {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (running_ && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  return running_;
}

}  // namespace sim
