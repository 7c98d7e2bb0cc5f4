// Serves a station's sector requests during a firmware transfer. A request
// is a transfer message (command 6) whose payload holds the transfer type
// (byte 0, 1 FIRMWARE), the SCP code (byte 4, 19 SECTOR_DONE) and the
// sector wanted (bytes 5-6, big-endian). Sector n is the 128 bytes of the
// update file from offset n x 128, the last one padded with 0xFF; a request
// at or past the end of the file is answered with the run message, and the
// transfer is done, once every sector of the file went out; a request past
// the end before that fails the transfer. The same sector asked for again
// is sent again, at most kMaxRepeats times in a row (as for pods); a lower
// one fails the transfer. A transfer fails with IoException
// "TransferSendHandler::handleSectorDonePacket".
//
// The station drives the transfer: each request restarts the clock that the
// state machine measures stalls with (Sys::currentTimeMillis, the unit's
// monotonic clock). Used by one thread.
#pragma once

#include <cstdint>
#include <memory>

#include "lib/io/InputStream.h"
#include "lib/lang/Object.h"
#include "matrixapp/update/engine/BdtpApplicationMessage.h"
#include "matrixapp/update/engine/BdtpPacketHandler.h"
#include "matrixapp/update/engine/PaxonSocket.h"

class TransferSendHandler : public classlib::Object, public BdtpPacketHandler {
 public:
  static constexpr int kTransferSend = BdtpApplicationMessage::kTransferSend;
  static constexpr int kFirmwareTransfer = 1;
  static constexpr int kDownload = 18;
  static constexpr int kSectorDone = 19;
  // Transfer type, block (2 bytes), data count, SCP code, sector (2 bytes).
  static constexpr int kSectorRequestSize = 7;
  static constexpr int kSectorSize = BdtpApplicationMessage::kSectorSize;
  // Repeats of the sector sent last, after which its next request fails.
  static constexpr int kMaxRepeats = 10;

  // Neither is owned; both must outlive the handler. The handler reads
  // `file` forward only and closes it at its end.
  TransferSendHandler(PaxonSocket& socket, classlib::InputStream* file);

  // RuntimeException "TransferSendHandler::handle" for another command. A
  // transfer message that is no sector request (other type or code, or a
  // payload shorter than 7 bytes) is ignored. The packet is released on
  // every path.
  void handle(std::unique_ptr<BdtpPacket> packet) override;
  // IoException "TransferSendHandler::handleSectorDonePacket" for a sector
  // below the last one sent or repeated too often; the file's and the
  // socket's exceptions pass on.
  void handleSectorDonePacket(const BdtpPacket& packet);
  // Sends sector n, or the run message at the end of the file when every
  // sector went out (else the IoException above).
  void sendSector(int n);
  static int getRequestedSector(const BdtpPacket& packet);
  // Whether the message of sector n holding data[0..count) (count at most
  // kSectorSize; the rest padded as sent) fits in one link frame: each
  // byte 0x9A to 0x9D travels as two.
  static bool sectorFitsAFrame(int n, const uint8_t* data, int count);

  void markTime();
  uint32_t getTimeSinceLastRequest() const;
  bool isDone() const { return done_; }
  void setDone(bool done) { done_ = done; }

 protected:
  // Called for every sector sent, repeats included; does nothing here.
  virtual void sectorSent(int sector);

 private:
  // Reads on to `offset`; false when the file ends first.
  bool skipTo(int64_t offset);
  // Fills the buffer from the file; the count read.
  int readSector();

  PaxonSocket& socket_;
  classlib::InputStream* const file_;
  int64_t position_ = 0;  // bytes of the file read so far
  int lastSectorSent_ = -1;
  int repeats_ = 0;      // of lastSectorSent_, in a row
  int sectorsSent_ = 0;  // different sectors; they only ever go up
  uint8_t buffer_[kSectorSize] = {};
  bool done_ = false;
  uint32_t lastRequestMs_ = 0;
};
