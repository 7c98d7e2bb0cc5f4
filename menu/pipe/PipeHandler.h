// The console menu's link to the main application: pipe messages (header
// and one application packet) written to "/dev/serialToMainApp"; of
// "/dev/serialFromMainApp" only what waits there when the link is built is
// read, and dropped.
//
// The constructor waits until the main application has opened its ends of
// both FIFOs (PipeSocket; at most the "mainapp_wait_ms" setting of
// MenuSettings) and throws what the socket throws when it gives up.
//
// One notification (sendControl with purpose 83) for a unit whose Uid is
// 01 02 03 04 05 06 20 00 is exactly these 31 bytes, written as 4, 1, 1 and
// 4 header bytes and then the 21-byte packet:
//   00 00 00 0A 01 02 00 00 00 15  60 60 12 45  01 02 03 04 05 06 20 00
//   01 00 00 00 00 00 77 00  53
// The source is the menu's own Uid (CorvaneUid::menuSourceUid), the
// destination the one given with setUid(); sending before a Uid was given
// throws RuntimeException "CorvaneUid::writeTo: invalid UID". Send
// failures (IoException "PipeSocket::PipeOutStream::write" when the main
// application has gone) pass to the caller.
//
// Used by the menus' one thread; no lock.
#pragma once

#include <cstdint>
#include <memory>

#include "lib/id/CorvaneUid.h"
#include "lib/lang/Object.h"
#include "lib/menu/DataInputStream.h"
#include "lib/menu/DataOutputStream.h"
#include "menu/pipe/PaxonPacket.h"
#include "menu/pipe/PipePacketHeader.h"
#include "menu/pipe/PipeSocket.h"

class PipeHandler : public classlib::Object {
 public:
  static constexpr const char* kInputPath = "/dev/serialFromMainApp";
  static constexpr const char* kOutputPath = "/dev/serialToMainApp";
  static constexpr uint8_t kUpdateSnmpSettings = 83;
  // All zero but the device family 0xF2: the switch that receives it.
  static const classlib::CorvaneUid kThisSwitchUid;

  PipeHandler();
  // The input and output FIFO paths of the unit, and the wait limit.
  PipeHandler(const classlib::String& inputPath, const classlib::String& outputPath,
              int readyLimitMs);
  PipeHandler(const PipeHandler&) = delete;
  PipeHandler& operator=(const PipeHandler&) = delete;
  // Closes the socket and ends it.
  ~PipeHandler() override;

  // The unit's identifier; one that is not valid (a unit whose identifier
  // is not programmed, all FF) addresses the unit as "this switch"
  // (kThisSwitchUid), which the main application takes as its own.
  void setUid(const classlib::CorvaneUid& uid);
  // A Control packet with `purpose` from the menu to the unit.
  void sendControl(uint8_t purpose);
  // The packet as built, after a protocol-2 header.
  void sendPacket();
  // Reads the next header; one of another protocol is skipped with its
  // data and refused: IoException "PipeHandler::receivePipePacketHeader:
  // unexpected protocol".
  const PipePacketHeader& receivePipePacketHeader(int protocolId);
  // Reads and drops `count` bytes; EofException "PipeHandler::skip" when
  // the writer's end closes first.
  void skip(int count);
  // Drops everything waiting in the input (polls until one finds none).
  void drainInput();

 private:
  static constexpr int kScratchSize = 128;

  uint8_t scratch_[kScratchSize] = {};
  PipePacketHeader header_;
  PaxonPacket packet_;
  std::unique_ptr<PipeSocket> socket_;
  std::unique_ptr<classlib::DataOutputStream> output_;
  std::unique_ptr<classlib::DataInputStream> input_;
  classlib::CorvaneUid destination_;
};
