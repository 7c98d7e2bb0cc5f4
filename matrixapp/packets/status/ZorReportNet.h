// Zor in the name: the matrix switch.
// The switch's report on its data links (0x4C, long form): one 12-byte
// record per occupied port, in the order of the list it is given, after the
// two Uids. The switch sends at most kMaxLinks records; the factory never
// builds one from received bytes.
#pragma once

#include <memory>
#include <vector>

#include "matrixapp/db/Link.h"
#include "matrixapp/packets/UidPacket.h"

class ZorReportNet : public UidPacket {
 public:
  static constexpr uint8_t kCommand = 0x4C;
  static constexpr size_t kMaxLinks = 80;

  // From the unit's own Uid to `destination`, carrying `links` (owned from
  // now on; possibly empty).
  ZorReportNet(const Uid& destination, std::vector<std::unique_ptr<Link>> links);

  size_t linkCount() const { return links_.size(); }

  // 20 + 12 per link.
  size_t getSize() const override;
  void byteize(uint8_t* out) const override;
  void print(std::ostream& out, uint32_t mask) const override;

 private:
  std::vector<std::unique_ptr<Link>> links_;
};

// Exists for sending only; its receive action does nothing.
class ZorReportNetZor : public ZorReportNet {
 public:
  using ZorReportNet::ZorReportNet;
  int process() override { return 1; }
};
