// Helpers of the update engine's link tests: frames written and read in
// memory, packet contents, and thrown library exceptions as text.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lib/id/CorvaneUid.h"
#include "lib/io/ByteArrayInputStream.h"
#include "lib/lang/Exception.h"
#include "lib/testsupport/RecordingStreams.h"
#include "lib/testsupport/ThrowsExactly.h"
#include "matrixapp/update/engine/BdtpPacket.h"
#include "matrixapp/update/engine/BdtpPacketInputStream.h"
#include "matrixapp/update/engine/BdtpPacketOutputStream.h"

namespace bdtp_test {

using Bytes = std::vector<uint8_t>;

inline Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// What `call` threw: "<class>: <message>", "nothing", or "not a library
// exception". The thrown object is deleted here.
inline std::string thrownBy(const std::function<void()>& call) {
  try {
    call();
  } catch (classlib::Throwable* thrown) {
    const std::unique_ptr<classlib::Throwable> owned(thrown);
    return classlib::testsupport::bytesOf(thrown->getClassName()) + ": " +
           classlib::testsupport::bytesOf(thrown->getMessage());
  } catch (...) {
    return "not a library exception";
  }
  return "nothing";
}

// The frame the frame writer sends for `content`.
inline Bytes frameOf(const Bytes& content) {
  classlib::testsupport::RecordingOutputStream device;
  BdtpPacketOutputStream frames(&device);
  frames.write(content.data(), static_cast<int>(content.size()));
  return bytesOf(device.bytes());
}

// The content `packet` writes: its bytes as one frame carries them.
inline Bytes contentOf(const BdtpPacket& packet) {
  classlib::testsupport::RecordingOutputStream out;
  packet.writeTo(&out);
  return bytesOf(out.bytes());
}

// Reads frames from bytes held in memory.
class FrameSource {
 public:
  explicit FrameSource(Bytes wire)
      : wire_(std::move(wire)),
        bytes_(wire_.data(), static_cast<int>(wire_.size())),
        frames_(&bytes_) {}

  // The content of the next frame, read with a buffer of exactly `length`
  // bytes (so that AddressSanitizer sees a write past it).
  Bytes next(int length = BdtpPacket::kMaxLength) {
    const std::unique_ptr<uint8_t[]> buffer(new uint8_t[static_cast<size_t>(length)]);
    const int n = frames_.read(buffer.get(), length);
    return Bytes(buffer.get(), buffer.get() + n);
  }
  BdtpPacketInputStream& frames() { return frames_; }
  int left() { return bytes_.available(); }

 private:
  Bytes wire_;
  classlib::ByteArrayInputStream bytes_;
  BdtpPacketInputStream frames_;
};

// Fills a packet from one content, as a receiver does.
inline void readPacket(BdtpPacket& packet, const Bytes& content) {
  classlib::ByteArrayInputStream in(content.data(), static_cast<int>(content.size()));
  packet.readFrom(&in);
}

// A unit id of the class library with these 8 bytes (valid).
inline classlib::CorvaneUid unitIdOf(const Bytes& bytes) {
  classlib::ByteArrayInputStream in(bytes.data(), static_cast<int>(bytes.size()));
  classlib::CorvaneUid unitId;
  unitId.readFrom(in);
  return unitId;
}

}  // namespace bdtp_test
