/*
 * Plays the other program against a pipe server on two real FIFOs in a fresh folder under /tmp.
 * Tests write raw bytes into the incoming FIFO and check which packets reach the queue, or read
 * the outgoing FIFO to see what write() sent. Messages are assembled byte by byte here, so the
 * wire format is checked independently of the server's own code. The server works on threads of
 * its own, so state that changes there is polled with waitFor(), and its diagnostics are checked
 * through captured stdout.
 */
#include "matrixapp/net/PaxonPipeServer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "matrixapp/testing/PacketBuilders.h"
#include "matrixapp/testing/ReceivedMessages.h"

namespace {

// Most significant byte first: 1025 (0x0401) goes out as 00 00 04 01.
void put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

// Builds the ten bytes 4 + 1 + 1 + 4 without checking any value, so tests can also produce headers
// the reader must refuse.
std::vector<uint8_t> header(uint32_t headerLength, uint8_t version, uint8_t protocol,
                            uint32_t payloadLength) {
  std::vector<uint8_t> h;
  put32(h, headerLength);
  h.push_back(version);
  h.push_back(protocol);
  put32(h, payloadLength);
  return h;
}

// A 21-byte payload gives a 31-byte message.
std::vector<uint8_t> plainMessage(const std::vector<uint8_t>& payload) {
  auto m = header(10, 1, 2, static_cast<uint32_t>(payload.size()));
  m.insert(m.end(), payload.begin(), payload.end());
  return m;
}

// The outer header announces no payload; the real length stands in the extended header. Its length
// field of 14 counts the ten bytes from header() plus the port appended after them, so a 21-byte
// payload makes 10 + 14 + 21 = 45 bytes.
std::vector<uint8_t> extendedMessage(const std::vector<uint8_t>& payload, uint32_t port) {
  auto m = header(10, 1, 3, 0);
  auto ext = header(14, 1, 9, static_cast<uint32_t>(payload.size()));
  m.insert(m.end(), ext.begin(), ext.end());
  put32(m, port);
  m.insert(m.end(), payload.begin(), payload.end());
  return m;
}

// Tries up to 1000 times, 5 ms apart, so it gives up after about five seconds. It stops at the
// first success, which matters for conditions with side effects such as the open() in
// openWriter().
bool waitFor(const std::function<bool()>& condition) {
  for (int i = 0; i < 1000; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

class PipeServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/pipeserverXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    inPath = dir + "/serialToMainApp";
    outPath = dir + "/serialFromMainApp";
    ASSERT_EQ(mkfifo(inPath.c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(outPath.c_str(), 0600), 0);
    server = std::make_unique<PaxonPipeServer>(queue, inPath, outPath, 119, "PaxonPipeServer::");
  }
  void TearDown() override {
    if (writer >= 0) ::close(writer);
    if (reader >= 0) ::close(reader);
    // The server's threads must have ended before the FIFOs and their folder are removed.
    server.reset();
    ::unlink(inPath.c_str());
    ::unlink(outPath.c_str());
    ::rmdir(dir.c_str());
  }

  // The menu's side: opens the incoming FIFO for writing (the server's
  // reader is there from the start).
  void openWriter() {
    // A non-blocking open for writing fails on a FIFO nobody has open for reading, so it is
    // repeated until the server's reader thread has opened its end.
    ASSERT_TRUE(waitFor([&] {
      writer = ::open(inPath.c_str(), O_WRONLY | O_NONBLOCK);
      return writer >= 0;
    }));
  }
  void send(const std::vector<uint8_t>& bytes) {
    ASSERT_EQ(::write(writer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // Declared before the server, which works on it by reference, so that it is destroyed after it.
  ControllerQueue queue{768};
  std::string dir, inPath, outPath;
  std::unique_ptr<PaxonPipeServer> server;
  int writer = -1;
  int reader = -1;
};

TEST_F(PipeServerTest, MessagesOfBothProtocolsAreQueuedWithThePipesPort) {
  openWriter();
  auto packet = shortPacket(21);
  send(plainMessage(packet));
  send(plainMessage({}));
  send(extendedMessage(packet, 119));
  // Sizes in the order sent; an empty payload still yields a queued message of size 0.
  struct Expected {
    int32_t size;
  } expected[] = {{21}, {0}, {21}};
  for (const Expected& e : expected) {
    auto m = takeMessage(queue);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->port, 119);
    EXPECT_EQ(m->size, e.size);
    if (e.size) {
      EXPECT_EQ(bytesOf(*m), packet);
    }
  }
}

// A pipe speaks for its own program only (the extended header's port must
// be the pipe's own).
TEST_F(PipeServerTest, ExtendedMessageClaimingAnotherPortIsDropped) {
  openWriter();
  testing::internal::CaptureStdout();
  send(extendedMessage(shortPacket(21), 121));
  send(extendedMessage(shortPacket(21), 116));
  // The valid message comes last as a marker: once it is taken, both refused ones have been
  // handled, so the empty queue below is conclusive. Its size of 30 tells it from their 21.
  send(plainMessage(shortPacket(30)));
  auto m = takeMessage(queue);
  std::string out = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(m);
  EXPECT_EQ(m->size, 30);
  EXPECT_EQ(m->port, 119);
  EXPECT_NE(out.find("source port refused: 121"), std::string::npos) << out;
  EXPECT_EQ(queue.size(), 0u);
}

TEST_F(PipeServerTest, OverlongPayloadIsDiscardedAndTheNextMessageRead) {
  openWriter();
  testing::internal::CaptureStdout();
  // One byte over kMaxPayload, while the last message is exactly at the limit. The 1025 bytes must
  // be drained, or the reader would look for the next header inside them.
  std::vector<uint8_t> big(1025, 0x60);
  send(plainMessage(big));
  send(extendedMessage(big, 119));
  send(plainMessage(std::vector<uint8_t>(1024, 0x61)));
  auto m = takeMessage(queue);
  std::string out = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(m);
  EXPECT_EQ(m->size, 1024);
  EXPECT_NE(out.find("PaxonPipeServer::ReaderThread::handlePaxonPacket: buffer overflow"),
            std::string::npos);
  EXPECT_NE(out.find("PaxonPipeServer::ReaderThread::handleExtendedPaxonPacket: buffer overflow"),
            std::string::npos);
}

TEST_F(PipeServerTest, BadHeadersAreReportedAndTheReaderFindsTheNextMessage) {
  openWriter();
  testing::internal::CaptureStdout();
  // If its length of 5 were believed, the three stray bytes and the first two of the good message
  // would be swallowed as payload, and the 21-byte packet lost.
  auto extendedAlone = header(14, 1, 2, 5);  // extended header without its header
  send(extendedAlone);
  send({0xEE, 0x00, 0x00});
  send(plainMessage(shortPacket(21)));
  send(header(10, 2, 2, 0));  // wrong version
  send(header(10, 1, 7, 3));  // unknown protocol: its payload is skipped
  send({1, 2, 3});
  send(plainMessage(shortPacket(22)));
  auto first = takeMessage(queue);
  auto second = takeMessage(queue);
  std::string out = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->size, 21);
  EXPECT_EQ(second->size, 22);
  EXPECT_NE(out.find("PaxonPipeServer::ReaderThread::run: read failure"), std::string::npos);
  EXPECT_NE(out.find("PaxonPipeServer::ReaderThread::run: unsupported protocol: 7"),
            std::string::npos);
}

// When the writing program closes its end the reader opens the FIFO again
// and waits for the next writer; the cut message is dropped.
TEST_F(PipeServerTest, ReaderReopensWhenTheWriterClosesWithoutSpinning) {
  openWriter();
  // Waiting for the first open makes the later count of 2 mean a reopening.
  ASSERT_TRUE(waitFor([&] { return server->inputOpenCount() == 1; }));
  auto cut = plainMessage(shortPacket(21));
  // Leaves the whole header but only 5 of the 21 payload bytes, so the writer vanishes in the
  // middle of a payload.
  cut.resize(15);
  send(cut);
  ::close(writer);
  writer = -1;
  ASSERT_TRUE(waitFor([&] { return server->inputOpenCount() == 2; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(server->inputOpenCount(), 2u);  // waits, does not spin on end-of-file

  openWriter();
  send(plainMessage(shortPacket(23)));
  auto m = takeMessage(queue);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->size, 23);
  EXPECT_EQ(queue.size(), 0u);
}

TEST_F(PipeServerTest, WritesBeforeTheReaderOpensAreDroppedThenSentAsProtocol2) {
  auto packet = shortPacket(21);
  // Nobody has the outgoing FIFO open for reading yet, so the server has no descriptor to write
  // to.
  EXPECT_FALSE(server->write(packet.data(), packet.size()));
  reader = ::open(outPath.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  // The descriptor is handed over on the opener thread, some time after this open.
  ASSERT_TRUE(waitFor([&] { return server->isOutputOpen(); }));
  EXPECT_TRUE(server->write(packet.data(), packet.size()));
  // Larger than the 31 bytes expected, so surplus bytes would show in the comparison.
  std::vector<uint8_t> got(64);
  ssize_t n = ::read(reader, got.data(), got.size());
  ASSERT_GT(n, 0);
  got.resize(static_cast<size_t>(n));
  EXPECT_EQ(got, plainMessage(packet));  // only the message written after the open
}

TEST_F(PipeServerTest, WriteToAVanishedReaderFailsAndLaterWritesWorkAgain) {
  reader = ::open(outPath.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_TRUE(waitFor([&] { return server->isOutputOpen(); }));
  ::close(reader);
  auto packet = shortPacket(21);
  testing::internal::CaptureStdout();
  // With the read end closed the write fails with an error; the server ignores SIGPIPE, which
  // would otherwise kill the test process.
  EXPECT_FALSE(server->write(packet.data(), packet.size()));
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("PaxonPipeServer::write: write failure"), std::string::npos);

  reader = ::open(outPath.c_str(), O_RDONLY | O_NONBLOCK);
  EXPECT_TRUE(server->write(packet.data(), packet.size()));
  std::vector<uint8_t> got(64);
  ssize_t n = ::read(reader, got.data(), got.size());
  // 10 header bytes plus 21 of payload: nothing of the failed message is left in the FIFO.
  EXPECT_EQ(n, 31);
}

TEST_F(PipeServerTest, PlainFileInPlaceOfTheFifoIsReportedAndNotRead) {
  // The fixture's server already has the real FIFO, so it must go before the path is replaced.
  server.reset();
  ::unlink(inPath.c_str());
  int fd = ::open(inPath.c_str(), O_WRONLY | O_CREAT, 0600);
  // The file holds a well-formed message, so a server that read it would queue a packet and fail
  // the last check.
  auto message = plainMessage(shortPacket(21));
  ASSERT_EQ(::write(fd, message.data(), message.size()), static_cast<ssize_t>(message.size()));
  ::close(fd);
  testing::internal::CaptureStdout();
  server = std::make_unique<PaxonPipeServer>(queue, inPath, outPath, 119, "PaxonPipeServer::");
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(server->inputOpenCount(), 0u);
  server.reset();  // the reader has reported by the time it is joined
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("PaxonPipeServer::IoInitThread::run: file not a pipe"), std::string::npos);
  EXPECT_EQ(queue.size(), 0u);
}

TEST(PipeServer, MissingFifosAreReportedAndTheServerStillEnds) {
  ControllerQueue queue{8};
  testing::internal::CaptureStdout();
  {
    // The inner block destroys the server before the output is collected; the destructor has to
    // return although neither FIFO could be opened.
    PaxonPipeServer server(queue, "/nonexistent-dir/in", "/nonexistent-dir/out", 117,
                           "SnmpPaxonPipeServer::");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(server.isOutputOpen());
  }
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("SnmpPaxonPipeServer::IoInitThread::run: stat failed"), std::string::npos);
}

}  // namespace
