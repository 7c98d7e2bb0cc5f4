/*
 * Answers sector requests with 128-byte pieces of a stream that is read forward only. handle()
 * filters the packets, and handleSectorDonePacket() compares the number wanted with the last one
 * sent, then either resends buffer_ or lets sendSector() read on. buffer_ must therefore keep the
 * last sector until a higher one is asked for. At the end of the stream, position_ and
 * sectorsSent_ together decide whether the run message may go out.
 */
#include "matrixapp/update/engine/TransferSendHandler.h"

#include <cstring>

#include "lib/io/ByteArrayOutputStream.h"
#include "lib/lang/Exception.h"
#include "lib/lang/Sys.h"
#include "matrixapp/link/BDTPTransport.h"

namespace {

constexpr int kTypeIndex = 0;
constexpr int kScpIndex = 4;
constexpr int kSectorIndex = 5;
constexpr uint8_t kPadding = 0xFF;
constexpr const char* kFailure = "TransferSendHandler::handleSectorDonePacket";

}  // namespace

TransferSendHandler::TransferSendHandler(PaxonSocket& socket, classlib::InputStream* file)
    : socket_(socket), file_(file) {}

void TransferSendHandler::handle(std::unique_ptr<BdtpPacket> packet) {
  if (packet->getCommandCode() != kTransferSend) {
    throw new classlib::RuntimeException("TransferSendHandler::handle");
  }
  if (!packet->hasPayload() || packet->getPayloadDataSize() < kSectorRequestSize) return;
  if (packet->getPayloadByteAt(kTypeIndex) == kFirmwareTransfer &&
      packet->getPayloadByteAt(kScpIndex) == kSectorDone) {
    handleSectorDonePacket(*packet);
  }
}

int TransferSendHandler::getRequestedSector(const BdtpPacket& packet) {
  return packet.getPayloadByteAt(kSectorIndex) * 256 + packet.getPayloadByteAt(kSectorIndex + 1);
}

void TransferSendHandler::handleSectorDonePacket(const BdtpPacket& packet) {
  // Repeated requests restart the clock too; messages that handle() ignores do not.
  markTime();
  const int n = getRequestedSector(packet);
  if (n == lastSectorSent_) {
    // Tested before the increment: the first send leaves 0, eleven repeats raise it to 11, and the
    // thirteenth request in a row for one sector fails.
    if (repeats_ > kMaxRepeats) throw new classlib::IoException(kFailure);
    ++repeats_;
    socket_.send(std::unique_ptr<BdtpPacket>(
        BdtpApplicationMessage::createSector(0, n, buffer_, kDownload)));
    sectorSent(n);
  } else if (n < lastSectorSent_) {
    throw new classlib::IoException(kFailure);
  } else {
    sendSector(n);
  }
}

void TransferSendHandler::sendSector(int n) {
  const int count = skipTo(static_cast<int64_t>(n) * kSectorSize) ? readSector() : 0;
  // With 300 bytes, sector 3 starts at 384, so skipTo() runs out at 300 and (300 + 127) / 128 = 3
  // sectors must have been sent. A station that went from sector 0 straight to 2 has only 2
  // counted and fails here.
  if (count == 0) {
    // position_ is now the file's length.
    if (sectorsSent_ != (position_ + kSectorSize - 1) / kSectorSize)
      throw new classlib::IoException(kFailure);
    done_ = true;
    file_->close();
    lastSectorSent_ = -1;
    socket_.send(std::unique_ptr<BdtpPacket>(BdtpApplicationMessage::createRun(0)));
    return;
  }
  std::memset(buffer_ + count, kPadding, static_cast<size_t>(kSectorSize - count));
  lastSectorSent_ = n;
  repeats_ = 0;
  ++sectorsSent_;
  socket_.send(
      std::unique_ptr<BdtpPacket>(BdtpApplicationMessage::createSector(0, n, buffer_, kDownload)));
  sectorSent(n);
}

bool TransferSendHandler::sectorFitsAFrame(int n, const uint8_t* data, int count) {
  uint8_t sector[kSectorSize];
  std::memcpy(sector, data, static_cast<size_t>(count));
  std::memset(sector + count, kPadding, static_cast<size_t>(kSectorSize - count));
  const std::unique_ptr<BdtpPacket> message(
      BdtpApplicationMessage::createSector(0, n, sector, kDownload));
  uint8_t content[BdtpPacket::kMaxLength];
  classlib::ByteArrayOutputStream out(content, sizeof content);
  message->writeTo(&out);
  // The content's first byte is the frame header, never escaped in a
  // message; the rest is the payload the link frames.
  return BDTPTransport::fitsInFrame(content + 1, static_cast<size_t>(out.size() - 1));
}

bool TransferSendHandler::skipTo(int64_t offset) {
  while (position_ < offset) {
    const int64_t wanted = offset - position_;
    const int got =
        file_->read(buffer_, wanted < kSectorSize ? static_cast<int>(wanted) : kSectorSize);
    if (got <= 0) return false;
    position_ += got;
  }
  return true;
}

int TransferSendHandler::readSector() {
  int count = 0;
  // A read may return less than asked for, so only a result of 0 or below ends the sector early.
  while (count < kSectorSize) {
    const int got = file_->read(buffer_ + count, kSectorSize - count);
    if (got <= 0) break;
    count += got;
  }
  position_ += count;
  return count;
}

void TransferSendHandler::markTime() { lastRequestMs_ = classlib::Sys::currentTimeMillis(); }

uint32_t TransferSendHandler::getTimeSinceLastRequest() const {
  // Unsigned arithmetic keeps the difference right when the 32-bit time wraps: from 4294967290 to
  // 10 is 16 ms.
  return classlib::Sys::currentTimeMillis() - lastRequestMs_;
}

void TransferSendHandler::sectorSent(int /*sector*/) {}
