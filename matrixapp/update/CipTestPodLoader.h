// Cip in the name: a server pod.
// Test helper of the pod update tests: a server pod boot loader in-process,
// behind the services a pod update uses. It answers each init with a
// request for sector 0 and each sector with a request for the next, keeps
// every image it was sent, and reports its requests to the handler as
// received packets, on the updating thread. Knobs per port: silent, reject
// the file, ask for one sector over and over, not back after the upgrade
// command; the scan switch can fail. Also writes pod archives.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "matrixapp/base/UnitIdentity.h"
#include "matrixapp/packets/update/SoftwareUpgrade.h"
#include "matrixapp/packets/update/TransferSend.h"
#include "matrixapp/packets/update/UpdateCodes.h"
#include "matrixapp/update/CipUpdateServices.h"
#include "matrixapp/update/UpdatePacketHandler.h"

namespace cip_update_test {

using Bytes = std::vector<uint8_t>;

constexpr size_t kSector = 128;

// One file as the loader took it: the codes it came with, its sectors laid
// at their offsets, and whether it was run.
struct LoadedImage {
  int32_t initScp = 0;
  int32_t downloadScp = 0;
  Bytes bytes;
  bool run = false;
};

class CipTestPodLoader : public CipUpdateServices {
 public:
  enum class Behaviour { kGood, kSilent, kReject, kRepeat, kPastTheEnd };

  // Where the loader's packets go: straight to `handler`, or as received
  // bytes through `receive` (the packet factory).
  void answerTo(UpdatePacketHandler* handler) { handler_ = handler; }
  void answerThrough(std::function<void(const Bytes&, PortNumber)> receive) {
    receive_ = std::move(receive);
  }
  void set(PortNumber port, Behaviour behaviour) {
    std::lock_guard<std::mutex> hold(mutex_);
    behaviour_[port] = behaviour;
  }
  void stayAway(PortNumber port) {
    std::lock_guard<std::mutex> hold(mutex_);
    away_[port] = true;
  }
  void failScanSwitch() { scanSwitchFails_ = true; }

  bool sendToPod(PortNumber port, const uint8_t* bytes, size_t size) override {
    const Bytes message(bytes, bytes + size);
    std::vector<std::pair<bool, int32_t>> answers;  // (reject, sector)
    {
      std::lock_guard<std::mutex> hold(mutex_);
      messages_[port].push_back(message);
      answers = take(port, message);
    }
    for (const auto& [reject, sector] : answers)
      reject ? sendReject(port) : requestSector(port, sector);
    return true;
  }
  bool setScanEnabled(PortNumber port, bool on) override {
    note(port, on ? "scan-on" : "scan-off");
    return !scanSwitchFails_;
  }
  bool isPortConnected(PortNumber port) override { return !isAway(port); }
  bool isDeviceConnected(PortNumber port) override { return !isAway(port); }
  void announcePod(PortNumber port, const Uid&, const WideName&, bool up) override {
    note(port, up ? "up" : "down");
  }
  void deviceDisconnected(PortNumber port) override { note(port, "gone"); }

  std::vector<LoadedImage> images(PortNumber port) {
    std::lock_guard<std::mutex> hold(mutex_);
    return images_[port];
  }
  std::vector<Bytes> messages(PortNumber port) {
    std::lock_guard<std::mutex> hold(mutex_);
    return messages_[port];
  }
  std::string events(PortNumber port) {
    std::lock_guard<std::mutex> hold(mutex_);
    return events_[port];
  }
  Uid podOn(PortNumber port) const {
    return Uid(0x02, 0x1A, 0x0E, 0, 1, uint8_t(port), 0x10, 0x10);
  }

 private:
  // What the loader answers to `message`; mutex_ is held.
  std::vector<std::pair<bool, int32_t>> take(PortNumber port, const Bytes& message) {
    const Behaviour behaviour = behaviour_[port];
    const uint8_t scp = message.size() > 8 ? message[8] : 0;
    if (message.size() == 9 && scp == ScpCode::RUN) {
      if (!images_[port].empty()) images_[port].back().run = true;
      events_[port] += "run ";
      return {};
    }
    if (message.size() == 9) {
      images_[port].push_back({scp, 0, {}, false});
      events_[port] += "init" + std::to_string(scp) + " ";
      if (behaviour == Behaviour::kSilent) return {};
      if (behaviour == Behaviour::kReject) return {{true, 0}};
      return {{false, 0}};
    }
    const int32_t sector = message[9] << 8 | message[10];
    LoadedImage& image = images_[port].back();
    image.downloadScp = scp;
    if (image.bytes.size() < (sector + 1) * kSector) image.bytes.resize((sector + 1) * kSector);
    std::memcpy(image.bytes.data() + sector * kSector, message.data() + 11, kSector);
    if (behaviour == Behaviour::kPastTheEnd) return {{false, 0xFFFF}};
    return {{false, behaviour == Behaviour::kRepeat ? sector : sector + 1}};
  }

  void requestSector(PortNumber port, int32_t sector) {
    deliver<TransferSendZor>(
        port, {0x70, 0x70, 0x08, TransferSend::kCommand, TransferType::FIRMWARE, 0x00, 0x00, 0x03,
               ScpCode::SECTOR_DONE, uint8_t(sector >> 8), uint8_t(sector)});
  }
  void sendReject(PortNumber port) {
    // 60 60 length-3 command, destination, source, purpose, target.
    Bytes report(SoftwareUpgrade::kSize, 0);
    report[0] = report[1] = 0x60;
    report[2] = SoftwareUpgrade::kSize - 3;
    report[3] = SoftwareUpgrade::kCommand;
    UnitIdentity::instance().uid().toBytes(&report[4]);
    podOn(port).toBytes(&report[12]);
    report[20] = SoftwareUpdatePurpose::INVALID_UPDATE_FILE;
    deliver<SoftwareUpgradeZor>(port, report);
  }
  template <class Received>
  void deliver(PortNumber port, const Bytes& bytes) {
    if (receive_) return receive_(bytes, port);
    Received packet(bytes.data(), bytes.size());
    packet.setPort(port);
    if (handler_) handler_->handle(packet);
  }
  bool isAway(PortNumber port) {
    std::lock_guard<std::mutex> hold(mutex_);
    return away_[port];
  }
  void note(PortNumber port, const std::string& event) {
    std::lock_guard<std::mutex> hold(mutex_);
    events_[port] += event + " ";
  }

  UpdatePacketHandler* handler_ = nullptr;
  std::function<void(const Bytes&, PortNumber)> receive_;
  bool scanSwitchFails_ = false;
  std::mutex mutex_;
  std::map<PortNumber, Behaviour> behaviour_;
  std::map<PortNumber, bool> away_;
  std::map<PortNumber, std::vector<LoadedImage>> images_;
  std::map<PortNumber, std::vector<Bytes>> messages_;
  std::map<PortNumber, std::string> events_;
};

// A tar archive from its definition: per member a 512-byte header (name,
// octal mode and size, checksum over the header with its field as blanks,
// type, "ustar" magic), the data padded to whole blocks, two zero blocks.
struct ArchiveMember {
  std::string name;
  Bytes content;
  char type = '0';
};

inline void putOctal(Bytes& block, size_t offset, size_t length, uint64_t value) {
  std::string digits(length - 1, '0');
  for (size_t i = length - 1; i-- > 0 && value != 0; value >>= 3)
    digits[i] = char('0' + (value & 7));
  std::memcpy(block.data() + offset, digits.data(), digits.size());
}

inline Bytes archiveOf(const std::vector<ArchiveMember>& members) {
  Bytes archive;
  for (const ArchiveMember& member : members) {
    Bytes block(512, 0);
    std::memcpy(block.data(), member.name.data(), member.name.size());
    putOctal(block, 100, 8, 0644);
    putOctal(block, 124, 12, member.content.size());
    block[156] = uint8_t(member.type);
    std::memcpy(block.data() + 257, "ustar", 6);
    std::memcpy(block.data() + 148, "        ", 8);
    unsigned sum = 0;
    for (uint8_t byte : block) sum += byte;
    putOctal(block, 148, 7, sum);
    archive.insert(archive.end(), block.begin(), block.end());
    Bytes data = member.content;
    data.resize((data.size() + 511) / 512 * 512, 0);
    archive.insert(archive.end(), data.begin(), data.end());
  }
  archive.resize(archive.size() + 1024, 0);
  return archive;
}

inline void writeFile(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// `size` bytes marked by `seed`.
inline Bytes imageOf(size_t size, uint8_t seed) {
  Bytes bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(seed + i * 7);
  return bytes;
}

// What the loader holds of `file` when all went well: whole sectors, the
// last one padded with 0xFF.
inline Bytes padded(Bytes file) {
  file.resize((file.size() + kSector - 1) / kSector * kSector, 0xFF);
  return file;
}

}  // namespace cip_update_test
