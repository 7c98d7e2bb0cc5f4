/*
 * Exchanges framed packets with another program over two FIFOs. The constructor starts two
 * threads: one opens the input and reads message after message, queuing the payloads it accepts;
 * the other just opens the output, which blocks until a reader appears. write() frames a packet
 * and sends it once the output is open. Reads wait on the stop signal as well as on the FIFO,
 * which lets the destructor end the reader; both threads must have finished before the streams
 * they use are closed.
 */
#include "matrixapp/net/PaxonPipeServer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

#include "matrixapp/base/Debug.h"
#include "matrixapp/base/PortNumbers.h"
#include "matrixapp/sync/ControllerQueue.h"
#include "platform/Env.h"

namespace {

constexpr uint8_t kVersion = 1;
constexpr uint8_t kProtocolPlain = 2;
constexpr uint8_t kProtocolExtended = 3;

uint32_t readBigEndian32(const uint8_t* p) {
  // Each byte is widened before its shift, since a plain byte is promoted to int and shifting it
  // by 24 could overflow.
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

void writeBigEndian32(uint32_t value, uint8_t* p) {
  p[0] = static_cast<uint8_t>(value >> 24);
  p[1] = static_cast<uint8_t>(value >> 16);
  p[2] = static_cast<uint8_t>(value >> 8);
  p[3] = static_cast<uint8_t>(value);
}

// A header is recognised by its first five bytes alone: its own size, high byte first, and then
// the version.
bool isHeaderStart(const uint8_t* header) {
  return readBigEndian32(header) == PaxonPipeServer::kHeaderSize && header[4] == kVersion;
}

// SIGPIPE is ignored while any pipe server lives, so a write to a FIFO whose
// reader went away fails instead of ending the process.
std::mutex sigpipeMutex;
int sigpipeUsers = 0;

// The signal's handling belongs to the whole process, so users are counted: when one of two
// servers goes away, the signal must stay ignored for the other.
void holdSigpipeIgnored() {
  std::lock_guard<std::mutex> lock(sigpipeMutex);
  if (sigpipeUsers++ == 0) std::signal(SIGPIPE, SIG_IGN);
}

void releaseSigpipe() {
  std::lock_guard<std::mutex> lock(sigpipeMutex);
  if (--sigpipeUsers == 0) std::signal(SIGPIPE, SIG_DFL);
}

void printLine(const std::string& prefix, const char* text) { Diag() << prefix << text; }

}  // namespace

// --- PipeStream ---------------------------------------------------------

PaxonPipeServer::PipeStream::PipeStream(const std::string& logPrefix, const char* name)
    : prefix_(logPrefix), name_(name) {}

PaxonPipeServer::PipeStream::~PipeStream() { close(true); }

// Takes over fd only when it returns true; after false the caller still owns it and has to close
// it.
bool PaxonPipeServer::PipeStream::setFileDescriptor(int fd) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (fd == -1) {
    Diag() << prefix_ << name_ << "::setFileDescriptor: invalid file descriptor";
    return false;
  }
  if (state_ != NOT_OPEN) {
    Diag() << prefix_ << name_ << "::setFileDescriptor: illegal state";
    return false;
  }
  fd_ = fd;
  state_ = OPEN;
  return true;
}

bool PaxonPipeServer::PipeStream::isOpen() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return state_ == OPEN;
}

int PaxonPipeServer::PipeStream::fd() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return fd_;
}

// A non-final close returns an open stream to NOT_OPEN, so the next writer can be served. A final
// one leaves it CLOSED, which setFileDescriptor refuses and a later non-final close does not undo.
// The descriptor is closed only in state OPEN, so repeated calls cannot close a reused number.
void PaxonPipeServer::PipeStream::close(bool final) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (state_ == OPEN) ::close(fd_);
  fd_ = -1;
  if (final || state_ == OPEN) state_ = final ? CLOSED : NOT_OPEN;
}

// --- PipeInputStream ----------------------------------------------------

PaxonPipeServer::PipeInputStream::PipeInputStream(const std::string& logPrefix,
                                                  const StopSignal& stop)
    : PipeStream(logPrefix, "PipeInputStream"), stop_(stop) {}

PaxonPipeServer::PipeInputStream::Result PaxonPipeServer::PipeInputStream::readFully(
    uint8_t* buffer, size_t length) {
  const int fd = this->fd();
  size_t got = 0;
  while (got < length) {
    // Polling has to come before the read: a non-blocking read of a FIFO without a writer returns
    // 0 at once, which would look like a writer that has left.
    pollfd watched[2] = {{stop_.fd(), POLLIN, 0}, {fd, POLLIN, 0}};
    // An interrupted poll leaves both revents at 0, so the loop polls again.
    if (::poll(watched, 2, -1) < 0 && errno != EINTR) return WRITER_GONE;
    // Looked at before the data, so a stop takes effect even while bytes keep arriving.
    if (watched[0].revents) return STOPPED;
    if (!watched[1].revents) continue;
    ssize_t n = ::read(fd, buffer + got, length - got);
    if (n > 0) {
      got += static_cast<size_t>(n);
    } else if (n == 0) {
      // End of file on a FIFO means that no program has its write end open any more.
      return WRITER_GONE;
    } else if (errno != EAGAIN && errno != EINTR) {
      printLine(prefix(), "readByte failed");
      return WRITER_GONE;
    }
  }
  return OK;
}

// Reads through a fixed buffer in pieces, so the length a message claims never decides how much
// memory is used.
PaxonPipeServer::PipeInputStream::Result PaxonPipeServer::PipeInputStream::discard(size_t length) {
  uint8_t scrap[kMaxPayload];
  while (length > 0) {
    size_t piece = std::min(length, sizeof scrap);
    Result r = readFully(scrap, piece);
    if (r != OK) return r;
    length -= piece;
  }
  return OK;
}

// --- PipeOutputStream ---------------------------------------------------

PaxonPipeServer::PipeOutputStream::PipeOutputStream(const std::string& logPrefix)
    : PipeStream(logPrefix, "PipeOutputStream") {}

bool PaxonPipeServer::PipeOutputStream::setFileDescriptor(int fd) {
  // The FIFO was opened in blocking mode to wait for a reader. From here on a full pipe must make
  // write() return instead of block, or the time limit could not be kept.
  if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  return PipeStream::setFileDescriptor(fd);
}

bool PaxonPipeServer::PipeOutputStream::write(const uint8_t* buffer, size_t length) {
  // Held for the whole message, so the bytes of two callers cannot mix and close() cannot take the
  // descriptor away midway. Other calls on this stream wait meanwhile.
  std::lock_guard<std::mutex> lock(mutex_);
  if (state_ != OPEN) return false;
  // One deadline covers the whole message; progress on a part of it does not extend the time.
  const uint64_t deadline = platform::env().nowMs() + kWriteLimitMs;
  size_t written = 0;
  while (written < length) {
    ssize_t n = ::write(fd_, buffer + written, length - written);
    if (n > 0) {
      written += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
    // The reader is behind: wait for room, but not beyond the limit.
    if (!waitWritableUntil(fd_, deadline)) return false;
  }
  return true;
}

// --- IoInitThread -------------------------------------------------------

PaxonPipeServer::IoInitThread::IoInitThread(PipeStream& stream, const std::string& path,
                                            int openFlags, const std::string& logPrefix)
    : stream_(stream), path_(path), openFlags_(openFlags), prefix_(logPrefix) {}

PaxonPipeServer::IoInitThread::~IoInitThread() { waitForRunToEnd(); }

bool PaxonPipeServer::IoInitThread::openStream() {
  struct stat info {};
  // A failed stat is only reported, and the open below decides; a path that exists but is no FIFO
  // ends the attempt.
  if (::stat(path_.c_str(), &info) != 0) {
    printLine(prefix_, "IoInitThread::run: stat failed");
  } else if (!S_ISFIFO(info.st_mode)) {
    // A plain file would read to its end again and again: not served.
    printLine(prefix_, "IoInitThread::run: file not a pipe");
    return false;
  }
  int fd;
  do {
    // With O_WRONLY alone this blocks until some program opens the FIFO for reading; with
    // O_NONBLOCK the reading side returns at once.
    fd = ::open(path_.c_str(), openFlags_ | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  if (stream_.setFileDescriptor(fd)) return true;
  ::close(fd);
  return false;
}

// --- ReaderThread -------------------------------------------------------

PaxonPipeServer::ReaderThread::ReaderThread(PaxonPipeServer& server, const std::string& path)
    // Opened without waiting: the reads wait for a writer with poll(), where
    // the stop signal can end them.
    : IoInitThread(server.input_, path, O_RDONLY | O_NONBLOCK, server.prefix_),
      server_(server),
      input_(server.input_) {}

// Waits here although the base destructor does too: run() uses members of this class, which are
// already gone when the base destructor starts.
PaxonPipeServer::ReaderThread::~ReaderThread() { waitForRunToEnd(); }

void PaxonPipeServer::ReaderThread::run() {
  for (;;) {
    // A failed open ends the thread; it is not tried again.
    if (!openStream()) return;
    ++opens_;
    PipeInputStream::Result r;
    do {
      r = readMessage();
    } while (r == PipeInputStream::OK);
    if (r == PipeInputStream::STOPPED) return;
    // The writing program closed its end; what was cut short is dropped and
    // the FIFO waits for the next writer.
    input_.close(false);
  }
}

// OK means that reading can go on, not that a packet was queued: dropped messages return it too.
// The other results end the loop in run().
PaxonPipeServer::PipeInputStream::Result PaxonPipeServer::ReaderThread::readMessage() {
  uint8_t header[kHeaderSize];
  PipeInputStream::Result r = input_.readFully(header, kHeaderSize);
  if (r != PipeInputStream::OK) return r;
  if (!isHeaderStart(header)) {
    printLine(prefix(), "ReaderThread::run: read failure");
    r = findHeader(header);
    if (r != PipeInputStream::OK) return r;
  }
  const uint8_t protocol = header[5];
  const uint32_t length = readBigEndian32(header + 6);
  if (protocol == kProtocolPlain) return handlePaxonPacket(length);
  if (protocol == kProtocolExtended) return handleExtendedPaxonPacket();
  Diag() << prefix() << "ReaderThread::run: unsupported protocol: " << int{protocol};
  // The payload is skipped by its stated length so that the next read starts at a header.
  return input_.discard(length);
}

// Slides over the stream a byte at a time until the next header start.
PaxonPipeServer::PipeInputStream::Result PaxonPipeServer::ReaderThread::findHeader(
    uint8_t header[kHeaderSize]) {
  while (!isHeaderStart(header)) {
    // Drops the oldest byte and appends a new one, so the window stays full. With one stray byte
    // before a header, the first shift already completes that header.
    std::memmove(header, header + 1, kHeaderSize - 1);
    PipeInputStream::Result r = input_.readFully(header + kHeaderSize - 1, 1);
    if (r != PipeInputStream::OK) return r;
  }
  return PipeInputStream::OK;
}

PaxonPipeServer::PipeInputStream::Result PaxonPipeServer::ReaderThread::handlePaxonPacket(
    uint32_t length) {
  return readPayload(length, server_.sourcePort_,
                     "ReaderThread::handlePaxonPacket: buffer overflow");
}

// The extended header brings its own payload length and source port, so the length in the first
// header is not used for this protocol.
PaxonPipeServer::PipeInputStream::Result
PaxonPipeServer::ReaderThread::handleExtendedPaxonPacket() {
  uint8_t extended[kExtendedHeaderSize];
  PipeInputStream::Result r = input_.readFully(extended, kExtendedHeaderSize);
  if (r != PipeInputStream::OK) return r;
  if (readBigEndian32(extended) != kExtendedHeaderSize || extended[4] != kVersion) {
    printLine(prefix(), "ReaderThread::run: read failure");
    // OK makes run() read on, and readMessage then searches for the next header from this point.
    return PipeInputStream::OK;
  }
  const uint32_t length = readBigEndian32(extended + 6);
  const int port = static_cast<int>(readBigEndian32(extended + 10));
  return readPayload(length, port, "ReaderThread::handleExtendedPaxonPacket: buffer overflow");
}

PaxonPipeServer::PipeInputStream::Result PaxonPipeServer::ReaderThread::readPayload(
    uint32_t length, int port, const char* overflowText) {
  if (length > kMaxPayload) {
    printLine(prefix(), overflowText);
    // Skipping the whole payload keeps the stream in step with the message that follows.
    return input_.discard(length);
  }
  // Read before the port is judged, so a refused packet also leaves the stream at the next
  // message.
  PipeInputStream::Result r = input_.readFully(buffer_, length);
  if (r != PipeInputStream::OK) return r;
  // A pipe speaks for its own program only.
  if (port != server_.sourcePort_) {
    Diag() << prefix() << "ReaderThread::handleExtendedPaxonPacket: source port refused: " << port;
    return PipeInputStream::OK;
  }
  server_.queuePacket(buffer_, length, port);
  return PipeInputStream::OK;
}

// --- PaxonPipeServer ----------------------------------------------------

std::unique_ptr<PaxonPipeServer> PaxonPipeServer::console(ControllerQueue& receiveQueue) {
  return std::make_unique<PaxonPipeServer>(receiveQueue, platform::unitPath("/dev/serialToMainApp"),
                                           platform::unitPath("/dev/serialFromMainApp"),
                                           kConsolePort, "PaxonPipeServer::");
}

std::unique_ptr<PaxonPipeServer> PaxonPipeServer::snmp(ControllerQueue& receiveQueue) {
  return std::make_unique<PaxonPipeServer>(receiveQueue, platform::unitPath("/dev/snmpToMainApp"),
                                           platform::unitPath("/dev/snmpFromMainApp"), kSnmpPort,
                                           "SnmpPaxonPipeServer::");
}

PaxonPipeServer::PaxonPipeServer(ControllerQueue& receiveQueue, const std::string& inPath,
                                 const std::string& outPath, int sourcePort,
                                 const std::string& logPrefix)
    : queue_(receiveQueue),
      inPath_(inPath),
      outPath_(outPath),
      sourcePort_(sourcePort),
      prefix_(logPrefix),
      output_(logPrefix),
      input_(logPrefix, stop_) {
  holdSigpipeIgnored();
  reader_ = std::make_unique<ReaderThread>(*this, inPath_);
  // Blocking flags on purpose: the wait for a reader happens in this thread, and the constructor
  // returns without it.
  outputOpener_ = std::make_unique<IoInitThread>(output_, outPath_, O_WRONLY, prefix_);
  for (SimpleThread* thread : {static_cast<SimpleThread*>(reader_.get()),
                               static_cast<SimpleThread*>(outputOpener_.get())}) {
    if (thread->start() == pthread_t{})
      printLine(prefix_, "Thread::start: failed to create native thread");
  }
}

PaxonPipeServer::~PaxonPipeServer() {
  // Comes first because destroying the reader waits for its run() to end, and a reader waiting in
  // poll() ends only on this signal or an error.
  stop_.raise();
  // An opener still waiting for a reader is released by opening the FIFO's
  // read end here, kept open until the opener has finished.
  int release = ::open(outPath_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  outputOpener_.reset();
  if (release >= 0) ::close(release);
  reader_.reset();
  // Closed after both threads have ended, since the reader polls and reads the descriptor without
  // holding the stream's lock.
  output_.close(true);
  input_.close(true);
  // Given up last, when the output is closed and no write of this server can raise the signal.
  releaseSigpipe();
}

// Returns false at once while no reader has opened the FIFO; nothing is kept for later. A null
// pointer is accepted only with size 0, which sends a bare header.
bool PaxonPipeServer::write(const uint8_t* bytes, size_t size) {
  if (!output_.isOpen() || (bytes == nullptr && size > 0)) return false;
  // Header and payload go out in one call, so they share one lock and one deadline and no other
  // message can come between them.
  std::vector<uint8_t> message(kHeaderSize + size);
  writeBigEndian32(kHeaderSize, message.data());
  message[4] = kVersion;
  message[5] = kProtocolPlain;
  writeBigEndian32(static_cast<uint32_t>(size), message.data() + 6);
  if (size > 0) std::memcpy(message.data() + kHeaderSize, bytes, size);
  if (output_.write(message.data(), message.size())) return true;
  printLine(prefix_, "write: write failure");
  return false;
}

bool PaxonPipeServer::isOutputOpen() const { return output_.isOpen(); }

unsigned PaxonPipeServer::inputOpenCount() const { return reader_ ? reader_->openCount() : 0; }

void PaxonPipeServer::queuePacket(const uint8_t* bytes, size_t size, int port) {
  queue_.put(std::make_unique<QueuedMessage>(bytes, static_cast<int32_t>(size), port));
}
