/*
 * Turns payloads into checksummed frames with escaped bytes and back, and moves them over an open
 * device. A receive gathers raw reads in ring_ until a frame ends a read and copies it to
 * frameBuf_; verifyAndUnwrap() then yields the payload, header fields and a validity mark. To
 * send, the payload is put in payloadBuf_, wrap() frames it into frameBuf_ and sendBdtpPacket()
 * writes that. Both directions share these buffers and seq_ without a lock, so one thread must
 * handle a link, and finish with a received frame before wrapping the next.
 */
#include "matrixapp/link/BDTPTransport.h"

#include <fcntl.h>

#include <algorithm>
#include <cstring>
#include <iomanip>
#include <sstream>
#include <vector>

#include "matrixapp/base/Debug.h"
#include "matrixapp/base/PortNumbers.h"
#include "platform/DataLinks.h"
#include "platform/DeviceRequests.h"
#include "platform/Env.h"

namespace {

constexpr uint8_t kEscapeWeight = 0x34;  // an escape byte's share of the sum
constexpr uint8_t kChecksumBase = 0x64;  // with the trailer the sum is 0x100
constexpr uint8_t kPayloadPrefix = 0x60;
// A receive gives up after this many reads, so a line that trickles bytes without completing a
// frame cannot hold the caller for good.
constexpr int kMaxReads = 32;
// The header byte holds the type in its top two bits and the sequence in the lower six: 0x47 is
// type 0x40 with sequence 7.
constexpr uint8_t kSequenceMask = 0x3F;
constexpr uint8_t kTypeMask = 0xC0;

constexpr uint32_t kFpgaDebugRegister = 401;
constexpr uint32_t kFpgaDebugLength = 2;

// The range takes in the escape, leader and trailer bytes, so within a frame a bare 0x9B or 0x9C
// can only be a frame boundary.
bool needsEscape(uint8_t b) { return b >= 0x9A && b <= 0x9D; }

// Appends frame bytes and keeps the running sum of the builder.
class FrameWriter {
 public:
  // Nothing in this class checks the room behind `out`; buildFrame() measures the whole frame
  // before it creates a writer.
  explicit FrameWriter(uint8_t* out) : out_(out) {}
  void plain(uint8_t b) {
    out_[length_++] = b;
    sum_ = static_cast<uint8_t>(sum_ + b);
  }
  // 0x9B becomes 0x9A 0x01 and adds 0x34 + 0x01 to the sum, not the value of the escape byte
  // itself.
  void escaped(uint8_t b) {
    if (!needsEscape(b)) return plain(b);
    out_[length_++] = BDTPTransport::kEscape;
    sum_ = static_cast<uint8_t>(sum_ + kEscapeWeight);
    plain(static_cast<uint8_t>(b - BDTPTransport::kEscape));
  }
  // Picks the byte that brings the sum to 0x64. If that is 0x9B it travels as 0x9A 0x67, which
  // weighs 0x34 + 0x67 = 0x9B again. Note the difference from escaped(), which subtracts 0x9A.
  void checksum() {
    uint8_t k = static_cast<uint8_t>(kChecksumBase - sum_);
    if (needsEscape(k)) {
      out_[length_++] = BDTPTransport::kEscape;
      out_[length_++] = static_cast<uint8_t>(k - kEscapeWeight);
    } else {
      out_[length_++] = k;
    }
  }
  uint16_t length() const { return static_cast<uint16_t>(length_); }

 private:
  uint8_t* out_;
  size_t length_ = 0;
  uint8_t sum_ = 0;
};

// Sum of leader, header and payload as the builder counts them.
uint8_t runningSum(uint8_t header, const uint8_t* payload, size_t length) {
  // The weights must stay equal to FrameWriter's, because frameLength() uses this sum to foresee
  // whether the checksum will need two bytes.
  unsigned sum = BDTPTransport::kLeader;
  auto add = [&sum](uint8_t b) {
    sum += needsEscape(b) ? kEscapeWeight + (b - BDTPTransport::kEscape) : b;
  };
  add(header);
  for (size_t i = 0; i < length; ++i) add(payload[i]);
  return static_cast<uint8_t>(sum);
}

// The exact length, found before anything is written. A query with an unescaped header and
// checksum takes 1 + 1 + 3 + 1 + 1 = 7 bytes; an acknowledge whose header is escaped takes 9.
size_t frameLength(uint8_t header, const uint8_t* payload, size_t length) {
  uint8_t k = static_cast<uint8_t>(kChecksumBase - runningSum(header, payload, length));
  return 1 + (needsEscape(header) ? 2 : 1) + BDTPTransport::escapedLength(payload, length) +
         (needsEscape(k) ? 2 : 1) + 1;
}

std::string hex(unsigned value) {
  std::ostringstream out;
  out << std::uppercase << std::hex << value;
  return out.str();
}

// An acknowledge Ok is the usual first of two frames in one read and not
// worth a warning.
bool isAckOkFrame(const uint8_t* frame, size_t length) {
  static const uint8_t kAckOk[] = {kPayloadPrefix, kPayloadPrefix, 0x01, 0x01};
  // The header takes two bytes when it is escaped, which shifts the payload by one, so both
  // positions are tried.
  for (size_t headerBytes : {size_t{1}, size_t{2}}) {
    if (length >= 1 + headerBytes + sizeof kAckOk &&
        std::memcmp(frame + 1 + headerBytes, kAckOk, sizeof kAckOk) == 0) {
      return true;
    }
  }
  return false;
}

// The byte of the escape pair at frame[i]; nothing when the pair is cut
// off or no valid one (only a checksum, the byte before the trailer, may
// escape more than the escape range).
std::optional<uint8_t> unescapePair(const uint8_t* frame, size_t length, size_t i) {
  if (i + 1 >= length) return std::nullopt;
  const uint8_t e = frame[i + 1];
  if (e <= 3) return static_cast<uint8_t>(BDTPTransport::kEscape + e);
  // A checksum pair has a second byte of 0x66 to 0x69, for 0x9A to 0x9D. Elsewhere such a pair is
  // an error, so the trailer must follow directly.
  const bool isChecksum = i + 2 < length && frame[i + 2] == BDTPTransport::kTrailer;
  if (isChecksum && needsEscape(static_cast<uint8_t>(e + kEscapeWeight)))
    return static_cast<uint8_t>(e + kEscapeWeight);
  return std::nullopt;
}

}  // namespace

// --- Frame format ------------------------------------------------------------

size_t BDTPTransport::escapedLength(const uint8_t* payload, size_t length) {
  size_t n = length;
  for (size_t i = 0; i < length; ++i) n += needsEscape(payload[i]);
  return n;
}

// One header byte is enough for an application message. Headers in the escape range are
// acknowledges, 0x80 with a sequence from 26 to 29, and their payload is only four bytes.
bool BDTPTransport::fitsInFrame(const uint8_t* payload, size_t length) {
  // Leader, header, two checksum bytes at worst, trailer.
  return length <= kMaxPayloadLength && escapedLength(payload, length) + 5 <= kMaxFrameLength;
}

uint16_t BDTPTransport::buildFrame(uint8_t header, const uint8_t* payload, size_t length,
                                   uint8_t* out) {
  // The plain length is tested first so that frameLength() does not scan a huge payload. On
  // refusal `out` is left untouched.
  if (length > kMaxFrameLength || frameLength(header, payload, length) > kMaxFrameLength) return 0;
  FrameWriter w(out);
  w.plain(kLeader);
  w.escaped(header);
  for (size_t i = 0; i < length; ++i) w.escaped(payload[i]);
  w.checksum();
  out[w.length()] = kTrailer;
  return static_cast<uint16_t>(w.length() + 1);
}

BDTPTransport::Unwrapped BDTPTransport::unwrapFrame(const uint8_t* frame, size_t length,
                                                    uint8_t* payload) {
  Unwrapped r;
  if (length < 2 || frame[0] != kLeader) return r;
  unsigned sum = kLeader;
  size_t i = 1;
  if (frame[i] == kEscape) {
    // The header has no checksum form, so its escape pair may only stand for 0x9A to 0x9D.
    if (i + 1 >= length || frame[i + 1] > 3) return r;
    r.header = static_cast<uint8_t>(kEscape + frame[i + 1]);
    sum += kEscapeWeight + frame[i + 1];
    i += 2;
  } else {
    r.header = frame[i];
    sum += frame[i];
    i += 1;
  }
  // From here an early return still hands back the header, so verifyAndUnwrap() can take the
  // sequence of a frame whose rest is damaged.
  r.hasHeader = true;

  size_t n = 0;  // payload bytes plus the checksum at the end
  bool closed = false;
  while (i < length && !closed) {
    uint8_t b = frame[i];
    // A bare leader means that another frame began inside this one. The bound on n protects
    // `payload`, which must have room for kBufferSize bytes, as the checksum is stored there too.
    if (b == kLeader || n >= kBufferSize) return r;
    if (b == kTrailer) {
      sum += b;
      closed = true;
      ++i;
    } else if (b == kEscape) {
      std::optional<uint8_t> value = unescapePair(frame, length, i);
      if (!value) return r;
      payload[n] = *value;
      // The sum follows the bytes on the wire, not the decoded value, so it is right for both
      // kinds of pair: 0x9A 0x01 adds 0x35 and a checksum pair 0x9A 0x67 adds 0x9B.
      sum += kEscapeWeight + frame[i + 1];
      ++n;
      i += 2;
    } else {
      sum += b;
      payload[n++] = b;
      ++i;
    }
  }
  if (!closed || n == 0) return r;
  r.payloadLength = static_cast<uint16_t>(n - 1);  // the checksum is no payload
  // Leader to trailer adds up to a multiple of 0x100: 9B 47 60 60 00 C2 9C gives 0x300.
  r.checksumOk = (sum & 0xFF) == 0;
  // The third payload byte counts the bytes after it: 60 60 01 04 has 1 + 3 = 4. In a two-byte
  // payload that place holds the checksum, so 0 is used instead and the length test fails.
  uint8_t lengthByte = r.payloadLength > 2 ? payload[2] : 0;
  r.lengthOk = lengthByte + 3u == r.payloadLength;
  return r;
}

// The zero is the length byte: no data follows. `buffer` needs room for three bytes.
uint16_t BDTPTransport::makeQuery(uint8_t* buffer) {
  buffer[0] = kPayloadPrefix;
  buffer[1] = kPayloadPrefix;
  buffer[2] = 0x00;
  return 3;
}

uint16_t BDTPTransport::makeAck(uint8_t* buffer, BdtpAckCode code) {
  buffer[0] = kPayloadPrefix;
  buffer[1] = kPayloadPrefix;
  buffer[2] = 0x01;
  buffer[3] = static_cast<uint8_t>(code);
  return 4;
}

void BDTPTransport::nextSequenceNumber(uint8_t& sequence) {
  sequence = static_cast<uint8_t>(sequence + 1);
  // 63 is followed by 1, so a count that started in 1 to 63 does not pass through 0.
  if (sequence >= 64) sequence = 1;
}

// --- Transport -----------------------------------------------------------------

BDTPTransport::BDTPTransport(std::string deviceName) : deviceName_(std::move(deviceName)) {}

// Frames what is in payloadBuf_ under the current seq_, which after a receive is the peer's
// number, so an answer echoes it. Returns 0 when the payload does not fit in a frame.
uint16_t BDTPTransport::wrap(BdtpFrameType type, uint16_t payloadLength) {
  txHeader_ = static_cast<uint8_t>(seq_ | (static_cast<uint8_t>(type) & kTypeMask));
  if (payloadLength > kBufferSize) return 0;
  return buildFrame(txHeader_, payloadBuf_.data(), payloadLength, frameBuf_.data());
}

// Returns the payload length even when the checksum or length test failed, so callers must ask
// valid() before they use the payload.
uint16_t BDTPTransport::verifyAndUnwrap(uint16_t frameLength) {
  size_t length = frameLength < kBufferSize ? frameLength : kBufferSize;
  Unwrapped r = unwrapFrame(frameBuf_.data(), length, payloadBuf_.data());
  valid_ = false;
  if (r.hasHeader) {
    // The previous number moves on with each frame that has a header, damaged ones included. A
    // caller looking for repeats must therefore remember for itself that a frame was invalid.
    prevSeq_ = seq_;
    seq_ = r.header & kSequenceMask;
    frameType_ = r.header & kTypeMask;
    rxHeader_ = r.header;
  }
  if (!r.checksumOk) {
    if (Debug::on(TRIGGER)) triggerDebugInfo(3);
    DIAG_IF(BDTP_ERRORS) << "BDTPTransport::verifyAndUnwrap() - failed Checksum Test on "
                         << printPortName() << printSequenceNumber();
  } else if (!r.lengthOk) {
    DIAG_IF(BDTP_ERRORS) << " BDTPTransport::verifyAndUnwrap() - bad payload size ";
  } else {
    valid_ = true;
  }
  return r.payloadLength;
}

int BDTPTransport::sendBdtpPacket(uint16_t frameLength) {
  if (fd_ < 0) {
    DIAG_IF(CRITICAL_ERRORS) << "sendBdtpPacket() - failed to open " << printPortName();
    return -1;
  }
  size_t length = frameLength < kBufferSize ? frameLength : kBufferSize;
  ssize_t written = writeDevice(frameBuf_.data(), length);
  DIAG_IF(BDTP_ALL) << timeStamp() << printPortName() << " BDTPTransport::sendBdtpPacket()    Pkt "
                    << printBytes(written > 0 ? static_cast<size_t>(written) : 0, frameBuf_.data());
  // Compared with the length asked for, not the clamped one, so a frame cut to the buffer size is
  // traced as well as a short write.
  if (written != static_cast<ssize_t>(frameLength)) {
    DIAG_IF(CRITICAL_ERRORS) << timeStamp() << printPortName()
                             << " BDTPTransport::sendBdtpPacket()- Error! " << written
                             << " bytes sent, out of a total " << frameLength << " bytes. "
                             << printSequenceNumber();
  }
  return written < 0 ? -1 : static_cast<int>(written);
}

// Returns the length of one whole frame in frameBuf_, or 0 for a closed device, a quiet line, a
// read error or a broken frame alike.
uint16_t BDTPTransport::receiveBdtpPacket2(uint16_t maxLength) {
  const size_t limit = maxLength < kBufferSize ? maxLength : kBufferSize;
  ringLength_ = 0;
  if (fd_ < 0) return 0;
  Assembly assembly;
  for (int reads = 0;; ++reads) {
    // The budget counts bytes read, noise included: with a limit of 255, 200 bytes of noise leave
    // 55 for the frame. Testing it first also avoids a read of zero bytes, which would look like a
    // time-out.
    if (reads == kMaxReads || assembly.budget >= limit) {
      return failReceive(" Packet did not successfully complete on ", assembly.collecting,
                         assembly.budget, 0);
    }
    ssize_t got = readDevice(frameBuf_.data(), limit - assembly.budget);
    if (got <= 0) return endOnEmptyRead(got, assembly.collecting);
    const size_t count = static_cast<size_t>(got);
    assembly.budget += count;
    if (std::optional<uint16_t> length = assembleFromRead(count, assembly)) return *length;
  }
}

uint16_t BDTPTransport::endOnEmptyRead(ssize_t got, bool collecting) {
  // A quiet link that merely timed out is no warning.
  if ((got < 0 || collecting)) {
    DIAG_IF(BDTP_WARNINGS) << " BDTPTransport::receiveBdtpPacket2: Lumo Read Warning"
                           << printSequenceNumber() << printPortName();
  }
  // A partial frame is given up on a time-out. If its remaining bytes arrive later, they are
  // skipped until the next leader.
  ringLength_ = 0;
  return 0;
}

// An empty result means that more reads are needed. A value ends the receive, and 0 then stands
// for failure.
std::optional<uint16_t> BDTPTransport::assembleFromRead(size_t count, Assembly& assembly) {
  for (size_t i = 0; i < count; ++i) {
    uint8_t b = frameBuf_[i];
    if (!assembly.collecting) {
      if (b == kLeader) assembly.collecting = appendToRing(b);
      continue;
    }
    if (b == kLeader) {
      DIAG_IF(BDTP_WARNINGS) << " BDTPTransport::receiveBdtpPacket2- Warning:"
                             << " Found LC while waiting for TC " << printPortName();
      // A bare leader cannot be payload, so the earlier frame was cut off and collecting starts
      // again with this byte.
      ringLength_ = 0;
      appendToRing(b);
      continue;
    }
    if (!appendToRing(b)) return failReceive(" Error parsing bytes read.", true, count, i);
    if (b != kTrailer) continue;
    // A frame is taken when its trailer is the last byte read. If more bytes follow, it is
    // discarded so that the caller gets the newest frame.
    if (i + 1 == count) return takeAssembledFrame();
    reportDiscardedFrame();
    ringLength_ = 0;
    assembly.collecting = false;
    // The bytes after the trailer begin a new count. Two 7-byte polls in one read of 14 have the
    // first trailer at i = 6, which leaves a budget of 7.
    assembly.budget = count - (i + 1);
  }
  return std::nullopt;
}

uint16_t BDTPTransport::takeAssembledFrame() {
  // frameBuf_ still holds the latest raw read, perhaps only the frame's last part or noise before
  // it, so the assembled frame replaces it.
  std::memcpy(frameBuf_.data(), ring_.data(), ringLength_);
  uint16_t length = static_cast<uint16_t>(ringLength_);
  DIAG_IF(BDTP_ALL) << timeStamp() << printPortName() << " BDTPTransport::receiveBdtpPacket()  Pkt "
                    << printBytes(length, frameBuf_.data());
  ringLength_ = 0;
  return length;
}

bool BDTPTransport::appendToRing(uint8_t byte) {
  // ring_ is filled from the front and does not wrap round; a full one refuses the byte, and the
  // receive then fails.
  if (ringLength_ >= ring_.size()) return false;
  ring_[ringLength_++] = byte;
  return true;
}

void BDTPTransport::reportDiscardedFrame() const {
  if (!Debug::on(BDTP_WARNINGS) || isAckOkFrame(ring_.data(), ringLength_)) return;
  Diag() << " BDTPTransport::receiveBDTPPacket2() Warning 4a: "
         << " First packet read is being discarded "
         << " on " << printPortName() << printBytes(ringLength_, ring_.data());
}

uint16_t BDTPTransport::failReceive(const char* why, bool collecting, size_t count, size_t index) {
  if (Debug::on(BDTP_WARNINGS)) {
    Diag() << timeStamp() << printPortName() << " BDTPTransport::receiveBdtpPacket2- Warning!"
           << why << printPortName();
    if (collecting) {
      Diag() << " BDTPTransport::receiveBdtpPacket2- Warning!"
             << " Error parsing bytes read. CurrentCount =" << count << " i=" << index
             << printPortName();
    }
  }
  ringLength_ = 0;
  return 0;
}

// The sequence numbers are kept, so a repeat can still be recognised after the buffers are
// cleared.
void BDTPTransport::clearBuffers() {
  ringLength_ = 0;
  frameBuf_.fill(0);
  payloadBuf_.fill(0);
  frameType_ = 0;
  valid_ = false;
}

// A failure here is only traced, so frame handling goes on without the debug register.
void BDTPTransport::triggerDebugInfo(uint16_t code) {
  platform::Env& env = platform::env();
  int fd = env.open("/dev/fpga", O_WRONLY);
  if (fd < 0) {
    DIAG_IF(TRIGGER) << "BDTPTransport::triggerDebugInfo - "
                     << "open fpga device failed ";
    return;
  }
  // The code is followed by a zero word so a driver that takes the length
  // in words reads only what is here.
  const uint16_t words[kFpgaDebugLength] = {code, 0};
  platform::FpgaRegisterWrite request{kFpgaDebugRegister, kFpgaDebugLength, words};
  if (env.ioctl(fd, platform::req::kFpgaWriteRegister, &request) < 0) {
    DIAG_IF(TRIGGER) << "BDTPTransport::triggerDebugInfo - writing failed ";
  }
  env.close(fd);
}

ssize_t BDTPTransport::readDevice(uint8_t* buffer, size_t count) {
  return platform::env().read(fd_, buffer, count);
}

ssize_t BDTPTransport::writeDevice(const uint8_t* buffer, size_t count) {
  return platform::env().write(fd_, buffer, count);
}

// --- Diagnostics ---------------------------------------------------------------

int BDTPTransport::portFromDeviceName() const {
  bool serverSide = false;
  int number = 0;
  if (!platform::parseLinkDevice(deviceName_, serverSide, number)) return 0;
  // Server-side numbers are added to kFirstServerPort as they are, while the others count from 0
  // for port 1: dlout2 is port 3. A name that cannot be parsed gives 0.
  return serverSide ? kFirstServerPort + number : number + 1;
}

std::string BDTPTransport::printPortName() const {
  bool serverSide = deviceName_.compare(0, 8, "/dev/dli") == 0;
  return std::string(serverSide ? " CipSide " : " KivSide ") + "Port 0x" +
         hex(static_cast<unsigned>(portFromDeviceName()));
}

std::string BDTPTransport::printSequenceNumber() const { return " SeqNum 0x" + hex(seq_); }

std::string BDTPTransport::printBytes(size_t count, const uint8_t* bytes) {
  const size_t shown = std::min(count, kMaxFrameLength);
  // Bytes that start with the leader are masked as a frame, so that escape pairs are decoded
  // first; others are masked as plain packets.
  const bool frame = shown > 0 && bytes[0] == kLeader;
  const SecretMask secrets =
      frame ? frameSecrets(bytes, shown) : SecretMask::ofPackets(bytes, shown);
  return secrets.hexText(bytes, shown, ":0x", "") + ' ';
}

SecretMask BDTPTransport::frameSecrets(const uint8_t* frame, size_t length) {
  // Each unescaped byte after the leader with where it travels in the frame.
  std::vector<uint8_t> values;
  std::vector<size_t> places;
  bool ended = false;
  for (size_t i = 1; i < length && !ended; ++i) {
    if (frame[i] == kTrailer) {
      ended = true;
    } else if (frame[i] == kEscape && i + 1 < length) {
      values.push_back(static_cast<uint8_t>(kEscape + frame[i + 1]));
      // The place is that of the escape byte, and the increment then skips the byte after it, so a
      // pair counts as one value.
      places.push_back(i++);
    } else {
      values.push_back(frame[i]);
      places.push_back(i);
    }
  }
  SecretMask secrets(length);
  // The header comes first; the checksum is last when the frame ended.
  const size_t payloadEnd = ended && !values.empty() ? values.size() - 1 : values.size();
  if (payloadEnd <= 1) return secrets;
  const SecretMask payload = SecretMask::ofPackets(values.data() + 1, payloadEnd - 1);
  for (size_t k = 1; k < payloadEnd; ++k) {
    if (!payload.hides(k - 1)) continue;
    const size_t place = places[k];
    // An escaped byte is hidden with both its wire bytes. In 9B 47 60 9A 01, hiding payload byte 1
    // covers frame bytes 3 and 4.
    secrets.hide(place, frame[place] == kEscape ? 2 : 1);
  }
  return secrets;
}

std::string BDTPTransport::timeStamp() const {
  uint64_t ms = platform::env().nowMs();
  std::ostringstream out;
  // The milliseconds are shown as six digits, padded with zeros: 12045 ms prints as 12.045000.
  out << "Time [" << ms / 1000 << '.' << std::setw(6) << std::setfill('0') << (ms % 1000) * 1000
      << "] ";
  return out.str();
}
