// Every failure of the update engine's link streams, its data-link streams
// and its data-link device, with the exact class and message it throws, in
// one table. The device rows run on a simulated unit, with the driver's
// faults injected.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "lib/io/ByteArrayInputStream.h"
#include "matrixapp/update/engine/BdtpSocket.h"
#include "matrixapp/update/engine/BdtpTestSupport.h"
#include "platform/DeviceRequests.h"
#include "platform/TestUnit.h"

namespace bdtp_exceptions_test {
namespace {

using bdtp_test::Bytes;
using bdtp_test::FrameSource;
using bdtp_test::thrownBy;
using classlib::testsupport::RecordingOutputStream;
using platform::FaultOp;
using platform::FaultRule;

// Shared by the fixture's descriptor, the injected faults and the socket rows, so that a fault
// hits the device the row uses.
constexpr const char* kLink = "/dev/dlout0";

// Keeps one descriptor open on the link for the data-link stream rows, while the socket rows open
// the same device again for themselves. Faults are injected by device name and operation.
class BdtpStreamExceptions : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(unit_.env().startLinks());
    fd_ = platform::env().open(kLink, O_RDWR);
    ASSERT_GE(fd_, 0);
    descriptor_.setNativeHandle(fd_);
  }
  void TearDown() override { platform::env().close(fd_); }

  // A fault on the link for the next matching call.
  void fault(FaultOp op, int error, ssize_t shortLimit = -1, unsigned long request = 0) {
    // A `request` narrows an Ioctl fault to that one driver request. With error 0 and a
    // `shortLimit` of 0 the call moves no bytes, which the streams report as an expired time-out;
    // the default of -1 is used with a real error code.
    unit_.faults().add(FaultRule{op, kLink, request, 0, 1, error, shortLimit});
  }

  platform::TestUnit unit_{{"time_scale", "0.1"}};
  // Still -1 if SetUp() stops before the open.
  int fd_ = -1;
  classlib::NativeFileDescriptor descriptor_;
  // Twice the size of the 8-byte frame below, so only rows that pass a smaller length meet the
  // length limit.
  uint8_t buffer_[16] = {};
};

TEST_F(BdtpStreamExceptions, EachFailureThrowsItsClassAndMessage) {
  // A local pointer, so that lambdas can capture it by value without capturing the fixture.
  uint8_t* buffer = buffer_;
  // A complete valid frame of 8 bytes that add up to 0x300. The rows for a bad escape and a bad
  // checksum change only its seventh byte.
  const Bytes ack = {0x9B, 0x85, 0x60, 0x60, 0x01, 0x01, 0x82, 0x9C};
  // Gives each row a fresh source holding just `wire`; when those bytes run out, the input ends.
  auto readFrom = [buffer](Bytes wire, int length = 16) {
    FrameSource source(std::move(wire));
    source.frames().read(buffer, length);
  };
  // Closes the stream before use. The rows show the order of the tests: a null buffer is refused
  // even on a closed stream, and read() without a buffer reports the unsupported operation, as it
  // has no closed test.
  auto closedInput = [](const std::function<void(BdtpPacketInputStream&)>& use) {
    FrameSource source(Bytes{0x9B});
    source.frames().close();
    use(source.frames());
  };
  // Writes go to a recording stream, so these rows need no device and the failures come from the
  // frame writer itself.
  auto withOutput = [](bool closed, const std::function<void(BdtpPacketOutputStream&)>& use) {
    RecordingOutputStream device;
    BdtpPacketOutputStream frames(&device);
    if (closed) frames.close();
    use(frames);
  };
  // Default-constructed and never given a handle; both data-link streams refuse it in their
  // constructors.
  const classlib::NativeFileDescriptor none;
  const classlib::NativeFileDescriptor& link = descriptor_;
  // Each row gets its own stream on the shared descriptor. Closing marks only that stream, so
  // later rows can still use the link.
  auto linkIn = [&link](bool closed, const std::function<void(DataLinkInputStream&)>& use) {
    DataLinkInputStream in(link);
    if (closed) in.close();
    use(in);
  };
  auto linkOut = [&link](bool closed, const std::function<void(DataLinkOutputStream&)>& use) {
    DataLinkOutputStream out(link);
    if (closed) out.close();
    use(out);
  };
  // Too long for one frame; the writer refuses it by its length.
  const Bytes tooLong(257, 0x11);

  // The lambdas refer to the locals above, so the table must be run inside this function.
  const struct {
    std::function<void()> call;
    // Class name, colon and message, compared to the letter: some messages spell "Ubyte[],int" and
    // others "Ubyte[], int", and the rows keep that difference.
    const char* thrown;
  } table[] = {
      // BdtpRawPacketInputStream and BdtpPacketInputStream
      {[] { BdtpRawPacketInputStream stream(nullptr); },
       "NullPointerException: BdtpRawPacketInputStream<init>"},
      {[] { BdtpPacketInputStream stream(nullptr); },
       "NullPointerException: BdtpRawPacketInputStream<init>"},
      {[&] {
         classlib::ByteArrayInputStream bytes(ack.data(), 8);
         BdtpRawPacketInputStream raw(&bytes);
         // Uses the raw stream directly, because the packet stream has its own null test with its
         // own message.
         raw.read(nullptr, 8);
       },
       "NullPointerException: BdtpRawPacketInputStream::read(Ubyte[],int)"},
      {[&] {
         classlib::ByteArrayInputStream bytes(ack.data(), 8);
         BdtpRawPacketInputStream raw(&bytes);
         // A negative length is refused before any byte of the valid frame is read.
         raw.read(buffer, -1);
       },
       "IllegalArgumentException: BdtpRawPacketInputStream::read(Ubyte[],int)"},
      {[&] { closedInput([](BdtpPacketInputStream& in) { in.read(nullptr, 8); }); },
       "NullPointerException: BdtpPacketInputStream::read(Ubyte[],int)"},
      {[&] { readFrom(ack, -1); },
       "IllegalArgumentException: BdtpRawPacketInputStream::read(Ubyte[],int)"},
      {[&] { closedInput([buffer](BdtpPacketInputStream& in) { in.read(buffer, 8); }); },
       "IoException: BdtpRawPacketInputStream::checkStatus: stream closed"},
      {[&] { closedInput([](BdtpPacketInputStream& in) { in.available(); }); },
       "IoException: BdtpRawPacketInputStream::checkStatus: stream closed"},
      {[&] { FrameSource(ack).frames().available(); },
       "RuntimeException: BdtpRawPacketInputStream::available: unsupported operation"},
      {[&] { closedInput([](BdtpPacketInputStream& in) { in.read(); }); },
       "RuntimeException: BdtpRawPacketInputStream::read(): unsupported operation"},
      {[&] {
         // No leader at all: both bytes are skipped, and the input ends during the search.
         readFrom({0x11, 0x22});
       },
       "IoException: BdtpRawPacketInputStream::seekLeaderCode"},
      {[&] {
         // The 0x11 is skipped and the leader found, so the input ends inside the frame and the
         // message is that of read().
         readFrom({0x11, 0x9B, 0x85});
       },
       "IoException: BdtpRawPacketInputStream::read(Ubyte[],int)"},
      {[&] { readFrom(ack, 7); }, "IoException: ByteArrayOutputStream::write"},
      {[&] {
         // A leader followed directly by a trailer is a whole frame for the raw reader, which
         // returns 2; the packet reader then refuses it and reports that count.
         readFrom({0x9B, 0x9C});
       },
       "IllegalArgumentException: BdtpPacketInputStream::read(Ubyte[],int): bytesRead=2"},
      {[&] {
         // One byte between the two codes is still too short, and the count becomes 3.
         readFrom({0x9B, 0x85, 0x9C});
       },
       "IllegalArgumentException: BdtpPacketInputStream::read(Ubyte[],int): bytesRead=3"},
      {[&] {
         // A 0x9A right before the trailer is reported as a bad escape and not as a wrong
         // checksum.
         readFrom({0x9B, 0x85, 0x60, 0x60, 0x01, 0x01, 0x9A, 0x9C});
       },
       "IoException: BdtpPacketInputStream::read(Ubyte[],int): invalid escape sequence"},
      {[&] {
         // With 0x83 in place of 0x82 the frame adds up to 0x301 instead of 0x300.
         readFrom({0x9B, 0x85, 0x60, 0x60, 0x01, 0x01, 0x83, 0x9C});
       },
       "BdtpInvalidChecksumException: BdtpPacketInputStream::read(Ubyte[],int)"},
      // BdtpPacketOutputStream
      {[] { BdtpPacketOutputStream stream(nullptr); },
       "NullPointerException: BufferedOutputStream<init>"},
      {[&] { withOutput(false, [](BdtpPacketOutputStream& out) { out.write(nullptr, 1); }); },
       "NullPointerException: BdtpPacketOutputStream::write"},
      {[&] { withOutput(false, [&](BdtpPacketOutputStream& out) { out.write(ack.data(), -1); }); },
       "IllegalArgumentException: BdtpPacketOutputStream::write"},
      {[&] {
         // The content is really 257 bytes long, so the length passed stays within the array.
         withOutput(false, [&](BdtpPacketOutputStream& out) { out.write(tooLong.data(), 257); });
       },
       "IllegalArgumentException: BdtpPacketOutputStream::write: content too long"},
      {[&] { withOutput(true, [&](BdtpPacketOutputStream& out) { out.write(ack.data(), 4); }); },
       "IoException: BdtpPacketOutputStream::checkStatus: data link closed"},
      {[&] { withOutput(true, [](BdtpPacketOutputStream& out) { out.flush(); }); },
       "IoException: BdtpPacketOutputStream::checkStatus: data link closed"},
      {[&] { withOutput(false, [](BdtpPacketOutputStream& out) { out.write(0x9B); }); },
       "RuntimeException: BdtpPacketOutputStream::write(): unsupported operation"},
      // DataLinkInputStream
      {[&] { DataLinkInputStream in(none); }, "IoException: DataLinkInputStream<init>"},
      {[&] {
         // Tied to the one request available() makes; other requests on the link would not use up
         // the fault.
         fault(FaultOp::Ioctl, EIO, -1, platform::req::kLinkBytesAvailable);
         linkIn(false, [](DataLinkInputStream& in) { in.available(); });
       },
       "IoException: DataLinkInputStream::available"},
      {[&] { linkIn(true, [](DataLinkInputStream& in) { in.read(); }); },
       "IoException: DataLinkInputStream::checkStatus: data link closed"},
      {[&] { linkIn(true, [buffer](DataLinkInputStream& in) { in.read(buffer, 4); }); },
       "IoException: DataLinkInputStream::checkStatus: data link closed"},
      {[&] {
         // A read that returns no bytes counts as a time-out. The row that reads with length 0
         // gets there without any fault.
         fault(FaultOp::Read, 0, 0);
         linkIn(false, [](DataLinkInputStream& in) { in.read(); });
       },
       "InterruptedIoException: DataLinkInputStream::read(): timeout expired"},
      {[&] {
         // A driver error gives a plain IoException with the system's error text, unlike the
         // time-out above.
         fault(FaultOp::Read, EIO);
         linkIn(false, [](DataLinkInputStream& in) { in.read(); });
       },
       "IoException: DataLinkInputStream::read(): Input/output error"},
      {[&] { linkIn(false, [](DataLinkInputStream& in) { in.read(nullptr, 4); }); },
       "NullPointerException: DataLinkInputStream::read(Ubyte[],int)"},
      {[&] { linkIn(false, [buffer](DataLinkInputStream& in) { in.read(buffer, -1); }); },
       "IllegalArgumentException: DataLinkInputStream::read(Ubyte[],int)"},
      {[&] { linkIn(false, [buffer](DataLinkInputStream& in) { in.read(buffer, 0); }); },
       "InterruptedIoException: DataLinkInputStream::read(Ubyte[], int): timeout expired"},
      {[&] {
         // The same fault as for the single byte, but the overload with a buffer reports it under
         // its own name.
         fault(FaultOp::Read, EIO);
         linkIn(false, [buffer](DataLinkInputStream& in) { in.read(buffer, 4); });
       },
       "IoException: DataLinkInputStream::read(Ubyte[], int): Input/output error"},
      // DataLinkOutputStream
      {[&] { DataLinkOutputStream out(none); }, "IoException: DataLinkOutputStream<init>"},
      {[&] { linkOut(true, [](DataLinkOutputStream& out) { out.flush(); }); },
       "IoException: DataLinkOutputStream::checkStatus: data link closed"},
      {[&] { linkOut(true, [&](DataLinkOutputStream& out) { out.write(ack.data(), 8); }); },
       "IoException: DataLinkOutputStream::checkStatus: data link closed"},
      {[&] { linkOut(true, [](DataLinkOutputStream& out) { out.write(0x9B); }); },
       "IoException: DataLinkOutputStream::checkStatus: data link closed"},
      {[&] { linkOut(false, [](DataLinkOutputStream& out) { out.write(nullptr, 8); }); },
       "NullPointerException: DataLinkOutputStream::write"},
      {[&] { linkOut(false, [&](DataLinkOutputStream& out) { out.write(ack.data(), -1); }); },
       "IllegalArgumentException: DataLinkOutputStream::write"},
      {[&] {
         // The write of a buffer reports a driver error as InterruptedIoException, while the
         // single-byte write below throws a plain IoException for the same EIO. Callers that catch
         // by class see the difference.
         fault(FaultOp::Write, EIO);
         linkOut(false, [&](DataLinkOutputStream& out) { out.write(ack.data(), 8); });
       },
       "InterruptedIoException: DataLinkOutputStream::write(Ubyte[], int): Input/output error"},
      {[&] {
         // No byte accepted and no error code: the writing side's form of a time-out.
         fault(FaultOp::Write, 0, 0);
         linkOut(false, [](DataLinkOutputStream& out) { out.write(0x9B); });
       },
       "InterruptedIoException: DataLinkOutputStream::write(int): timeout expired"},
      {[&] {
         // With an error code the single-byte write gives the error text instead of the time-out.
         fault(FaultOp::Write, EIO);
         linkOut(false, [](DataLinkOutputStream& out) { out.write(0x9B); });
       },
       "IoException: DataLinkOutputStream::write(int): Input/output error"},
      // BdtpSocket
      {[] { BdtpSocket socket(""); }, "RuntimeException: BdtpSocket<init>: missing device name!"},
      {[] { BdtpSocket socket("/dev/dlnone"); },
       "IoException: BdtpSocket::init: open failed for /dev/dlnone No such file or directory"},
      {[&] {
         // The first request init() makes, so the socket fails before it has built a stream.
         fault(FaultOp::Ioctl, EIO, -1, platform::req::kLinkSetReadTimeout);
         BdtpSocket socket(kLink);
       },
       "IoException: BdtpSocket::setReadTimeout: failed to set read timeout for /dev/dlout0 "
       "Input/output error"},
      {[&] {
         // The read time-out request passes untouched, because the fault names the write request;
         // init() fails one step later than in the row above.
         fault(FaultOp::Ioctl, EIO, -1, platform::req::kLinkSetWriteTimeout);
         BdtpSocket socket(kLink);
       },
       "IoException: BdtpSocket::init: failed to set write timeout for /dev/dlout0 "
       "Input/output error"},
  };
  // Rows count from 0 in table order, so the number in a failure message leads to the entry.
  int row = 0;
  for (const auto& entry : table) {
    EXPECT_EQ(thrownBy(entry.call), entry.thrown) << "row " << row;
    // A fault that a row did not use up would otherwise strike in a later row.
    unit_.faults().clear();
    ++row;
  }
}

}  // namespace
}  // namespace bdtp_exceptions_test
