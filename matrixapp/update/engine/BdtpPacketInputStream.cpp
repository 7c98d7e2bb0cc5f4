#include "matrixapp/update/engine/BdtpPacketInputStream.h"

#include "lib/lang/Exception.h"
#include "lib/lang/Math.h"
#include "matrixapp/update/engine/BdtpInvalidChecksumException.h"

using classlib::IoException;
using classlib::String;

namespace {

const char kPacketReadOperation[] = "BdtpPacketInputStream::read(Ubyte[],int)";

}  // namespace

BdtpPacketInputStream::BdtpPacketInputStream(classlib::InputStream* source)
    : BdtpRawPacketInputStream(source) {}

BdtpPacketInputStream::~BdtpPacketInputStream() = default;

int BdtpPacketInputStream::read(uint8_t* buffer, int length) {
  if (buffer == nullptr) throw new classlib::NullPointerException(kPacketReadOperation);
  const int n = BdtpRawPacketInputStream::read(
      frame_, classlib::Math::min(length, BdtpFrame::kMaxUnescapedFrameLength));
  if (n <= 3) {
    throw new classlib::IllegalArgumentException(String(kPacketReadOperation) + ": bytesRead=" + n);
  }
  // The raw frame starts with its only leader and ends with its only
  // trailer, and n <= length: the n - 2 inner bytes always fit in buffer.
  uint8_t sum = BdtpFrame::kSumStart;
  bool escape = false;
  int stored = 0;
  for (int i = 1; i < n - 1; ++i) {
    const uint8_t c = frame_[i];
    sum = static_cast<uint8_t>(sum + c);
    if (escape) {
      escape = false;
      sum = static_cast<uint8_t>(sum - BdtpFrame::kEscapeCorrection);
      buffer[stored++] = static_cast<uint8_t>(c + BdtpFrame::kEscape);
    } else if (c == BdtpFrame::kEscape) {
      escape = true;
    } else {
      buffer[stored++] = c;
    }
  }
  if (escape) {
    throw new IoException(String(kPacketReadOperation) + ": invalid escape sequence");
  }
  if (sum != 0) throw new BdtpInvalidChecksumException(kPacketReadOperation, buffer[0] & 0x3F);
  // The last byte stored is the checksum.
  return stored - 1;
}
