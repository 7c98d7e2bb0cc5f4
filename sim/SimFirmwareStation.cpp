/*
 * Plays a station that loads firmware over its link, on a thread of its own. Each round sends a
 * sector request that is due, then polls for one packet and hands it to handle(). An upgrade
 * command starts an image, a stored sector schedules the request for the next, and the run command
 * closes the image. Knobs, events, images and received packets are shared with the test's thread
 * under mutex_.
 */
#include "sim/SimFirmwareStation.h"

#include <algorithm>

#include "sim/SimStationImage.h"
#include "sim/SimUpdatePackets.h"

namespace sim {

namespace {

// How long the station waits for the answer to one of its frames before it
// polls or sends again. Short: while the link changes hands nobody answers.
constexpr int kFirmwareAnswerMs = 100;
constexpr int kFirmwareSendAttempts = 4;
constexpr auto kFirmwareIdlePause = std::chrono::milliseconds(2);
constexpr auto kFirmwareUnpluggedPause = std::chrono::milliseconds(20);
// 70 70, count, 45, destination, source, purpose.
constexpr size_t kFirmwareUpgradeCommandSize = 4 + 2 * kUidSize + 1;

}  // namespace

// A positive count fires that many times, 0 does not fire, and a negative count fires without end
// because it is not lowered.
bool SimFirmwareStation::Knob::take() {
  if (timesLeft == 0) return false;
  if (timesLeft > 0) --timesLeft;
  return true;
}

SimFirmwareStation::SimFirmwareStation(const std::string& unitFolder, int port)
    : SimUserStation(unitFolder, port) {}

// The thread works on this object's members, so it must have ended before they are destroyed.
SimFirmwareStation::~SimFirmwareStation() { stop(); }

void SimFirmwareStation::start() {
  // Assigning to a std::thread that is still joinable ends the process, so an earlier run is
  // joined first.
  stop();
  stopping_ = false;
  thread_ = std::thread([this] { run(); });
}

void SimFirmwareStation::stop() {
  stopping_ = true;
  if (thread_.joinable()) thread_.join();
}

// A new call replaces the count left for that fault and does not add to it.
void SimFirmwareStation::failEchoes(EchoFault fault, int times) {
  std::lock_guard<std::mutex> lock(mutex_);
  (fault == EchoFault::Silent ? silentEchoes_ : shortEchoes_) = Knob{times, 0, 0};
}

void SimFirmwareStation::stallAfter(uint16_t sector, int realMs, int times) {
  std::lock_guard<std::mutex> lock(mutex_);
  stall_ = Knob{times, realMs, sector};
}

// Detours add up, unlike the single stall: askAfter(3, 1, 1) makes the station ask once for sector
// 1 instead of 4 after sector 3.
void SimFirmwareStation::askAfter(uint16_t sector, uint16_t next, int times) {
  std::lock_guard<std::mutex> lock(mutex_);
  detours_.push_back(Knob{times, next, sector});
}

void SimFirmwareStation::clearKnobs() {
  std::lock_guard<std::mutex> lock(mutex_);
  silentEchoes_ = shortEchoes_ = stall_ = Knob{};
  detours_.clear();
}

std::vector<SimFirmwareStation::Event> SimFirmwareStation::events() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return events_;
}

std::vector<SimFirmwareStation::Clock::time_point> SimFirmwareStation::timesOf(
    Event::Kind kind) const {
  std::vector<Clock::time_point> times;
  // events() locks mutex_ and returns a copy, so this method must not hold the lock itself.
  for (const Event& event : events()) {
    if (event.kind == kind) times.push_back(event.at);
  }
  return times;
}

std::vector<SimFirmwareStation::Image> SimFirmwareStation::images() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return images_;
}

std::vector<Bytes> SimFirmwareStation::packetsWith(uint8_t command) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<Bytes> found;
  for (const Bytes& packet : received_) {
    if (commandOf(packet) == command) found.push_back(packet);
  }
  return found;
}

void SimFirmwareStation::run() {
  while (!stopping_) {
    askDueSector();
    if (std::optional<Bytes> packet = pollOnce()) handle(*packet);
  }
}

// Each new frame uses up one sequence number; the repeats in send() keep the number of their first
// attempt.
uint8_t SimFirmwareStation::takeSequence() {
  const uint8_t sequence = nextSequence();
  uint8_t following = sequence;
  BDTPTransport::nextSequenceNumber(following);
  setNextSequence(following);
  return sequence;
}

// Waits for an acknowledgement of `sequence` or for an application message with any number.
// Damaged frames and acknowledgements of other frames are skipped without extending the deadline.
std::optional<LinkFrame> SimFirmwareStation::answerTo(uint8_t sequence) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(kFirmwareAnswerMs);
  for (auto now = Clock::now(); now < deadline; now = Clock::now()) {
    const int leftMs = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count());
    // Less than a millisecond left is cut to 0 by the cast, so the wait is raised to 1.
    std::optional<LinkFrame> frame = receiveFrame(std::max(leftMs, 1));
    if (!frame) return std::nullopt;
    if (!frame->valid) continue;
    if (frame->isApplicationMessage()) return frame;
    if (frame->type() == BdtpFrameType::Acknowledge && frame->sequence() == sequence) return frame;
  }
  return std::nullopt;
}

std::optional<Bytes> SimFirmwareStation::pollOnce() {
  const uint8_t sequence = takeSequence();
  if (!sendPoll(sequence)) {
    std::this_thread::sleep_for(kFirmwareUnpluggedPause);
    return std::nullopt;
  }
  const std::optional<LinkFrame> answer = answerTo(sequence);
  if (!answer) return std::nullopt;
  if (!answer->isApplicationMessage()) {
    // An idle link holds no repeat of what came before.
    if (answer->isAck(BdtpAckCode::AckIdle)) lastTaken_.reset();
    std::this_thread::sleep_for(kFirmwareIdlePause);
    return std::nullopt;
  }
  // A repeat is acknowledged too, before it is dropped below; the switch may have missed the first
  // acknowledgement.
  sendAck(answer->sequence(), BdtpAckCode::AckOk);
  // Payload and sequence must both match: an equal packet under a new number, such as a second
  // ping, is a new one.
  if (lastTaken_ && *lastTaken_ == answer->payload && lastTakenSequence_ == answer->sequence())
    return std::nullopt;
  lastTaken_ = answer->payload;
  lastTakenSequence_ = answer->sequence();
  return answer->payload;
}

bool SimFirmwareStation::send(const Bytes& packet) {
  const uint8_t sequence = takeSequence();
  for (int attempt = 0; attempt < kFirmwareSendAttempts && !stopping_; ++attempt) {
    if (!sendFrame(BdtpFrameType::ApplicationMessage, sequence, packet)) return false;
    std::optional<LinkFrame> answer = answerTo(sequence);
    // A message here answers an earlier poll; the switch repeats it later.
    while (answer && answer->isApplicationMessage()) answer = answerTo(sequence);
    // Both codes end the send as delivered; any other code, or silence, leads to the next attempt.
    if (answer && (answer->isAck(BdtpAckCode::AckOk) || answer->isAck(BdtpAckCode::AckRetry)))
      return true;
  }
  return false;
}

void SimFirmwareStation::handle(const Bytes& packet) {
  {
    // The lock is released before the dispatch because record() and the handlers take it again.
    std::lock_guard<std::mutex> lock(mutex_);
    received_.push_back(packet);
  }
  const uint8_t command = commandOf(packet);
  if (command == command::kDevicePing) {
    answerPing();
  } else if (command == command::kDeviceEcho) {
    record(Event::Kind::SwitchEcho);
  } else if (isUpgradeForMe(packet)) {
    record(Event::Kind::UpgradeCommand);
    startImage();
  } else if (std::optional<SectorMessage> sector = sectorOf(packet)) {
    storeSector(sector->number, sector->data);
  } else if (isRun(packet)) {
    closeImage();
  } else if (std::optional<Bytes> reply = identityAnswer(packet, persona())) {
    send(*reply);
  }
}

void SimFirmwareStation::answerPing() {
  record(Event::Kind::SwitchPing);
  bool silent = false;
  bool shortened = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    silent = silentEchoes_.take();
    // A silent echo leaves the short count untouched. With both set to 1, the first ping gets no
    // answer, the second a short echo and the third a full one.
    shortened = !silent && shortEchoes_.take();
  }
  if (silent) return;
  Bytes echo = deviceEcho(uid(), persona().ownPort);
  if (shortened) {  // without the port byte
    echo.pop_back();
    // The count byte has to shrink with the packet to stay consistent with its length.
    --echo[2];
  }
  record(Event::Kind::EchoSent, static_cast<int>(echo.size() - 4));
  send(echo);
}

void SimFirmwareStation::startImage() {
  loading_ = true;
  sectors_.clear();
  // Sector 0 is due at once and is asked for in the next round. An upgrade command during a load
  // drops the sectors taken so far and starts over.
  pending_ = PendingRequest{0, Clock::now()};
}

void SimFirmwareStation::storeSector(uint16_t number, const Bytes& data) {
  if (!loading_) return;
  // The number expected is the count of whole sectors stored: after sectors 0 to 2 it is 3. This
  // relies on each one being kSectorSize bytes long.
  const bool expected = number == sectors_.size() / transfer::kSectorSize;
  if (expected) {
    sectors_.insert(sectors_.end(), data.begin(), data.end());
    record(Event::Kind::SectorStored, number);
  }
  PendingRequest next{static_cast<uint16_t>(number + 1), Clock::now()};
  std::lock_guard<std::mutex> lock(mutex_);
  // The predicate uses up a detour as it matches, and the search stops there, so of several for
  // one sector the one added first is spent first.
  const auto detour = std::find_if(detours_.begin(), detours_.end(), [&](Knob& knob) {
    return knob.sector == number && knob.take();
  });
  // A sector not asked for is a repeat of the one stored last.
  if (!expected && detour == detours_.end()) return;
  if (detour != detours_.end()) next.sector = static_cast<uint16_t>(detour->value);
  // A stall only moves the due time. The thread goes on polling, so pings are still answered
  // meanwhile. Ignored repeats have returned above and do not use it up.
  if (stall_.sector == number && stall_.take()) next.due += std::chrono::milliseconds(stall_.value);
  pending_ = next;
}

void SimFirmwareStation::askDueSector() {
  if (!pending_ || Clock::now() < pending_->due) return;
  const uint16_t sector = pending_->sector;
  // Cleared before sending, so a request goes through send() once; storing a sector sets the next.
  pending_.reset();
  record(Event::Kind::SectorAsked, sector);
  send(sectorRequest(sector));
}

void SimFirmwareStation::closeImage() {
  if (!loading_) return;  // a repeated run
  loading_ = false;
  pending_.reset();
  Image image;
  image.sectors = sectors_;
  // The raw sectors are kept either way; the file and crcValid are set only when the sectors yield
  // a file.
  if (std::optional<Bytes> file = fileFromSectors(sectors_)) {
    image.file = *file;
    image.crcValid = true;
  }
  int index = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Taken before the push, so the first image has index 0. The image is listed before its event
    // is recorded, so a test that sees ImageRun finds it in images().
    index = static_cast<int>(images_.size());
    images_.push_back(image);
  }
  record(Event::Kind::ImageRun, index);
  record(Event::Kind::StationPing);
  send(devicePing());
}

// Takes mutex_ itself, so no caller may hold it.
void SimFirmwareStation::record(Event::Kind kind, int value) {
  std::lock_guard<std::mutex> lock(mutex_);
  events_.push_back(Event{kind, value, Clock::now()});
}

bool SimFirmwareStation::isUpgradeForMe(const Bytes& packet) const {
  // The exact size is tested first, which keeps the Uid slice and back() within the packet.
  return packet.size() == kFirmwareUpgradeCommandSize && commandOf(packet) == transfer::kControl &&
         Bytes(packet.begin() + 4, packet.begin() + 4 + kUidSize) == uid() &&
         packet.back() == transfer::kUpgradeFirmware;
}

}  // namespace sim
