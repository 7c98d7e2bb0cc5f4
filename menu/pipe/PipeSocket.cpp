/*
 * Opens two FIFOs, one for each direction, on a thread each, because a blocking open of a FIFO
 * waits for the other end. Each RespawnThread hands its descriptor to its stream, which thereby
 * goes from waiting to open, while waitForSocketReady() polls both streams and both threads until
 * the limit. After that, reads and writes run under the stream's own lock, writes with a deadline
 * and reads with one if a timeout is set. Destruction closes the streams and frees an opener still
 * stuck in its open.
 */
#include "menu/pipe/PipeSocket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>

#include "lib/io/File.h"
#include "lib/lang/Exception.h"
#include "platform/Env.h"
#include "platform/ScaledClock.h"

using classlib::IllegalArgumentException;
using classlib::IllegalStateException;
using classlib::IoException;
using classlib::MutexLock;
using classlib::NullPointerException;
using classlib::String;
using platform::ScaledClock;

namespace {

const char kPipeInSetDescriptor[] = "PipeSocket::PipeInStream::setFileDescriptor";
const char kPipeOutSetDescriptor[] = "PipeSocket::PipeOutStream::setFileDescriptor";
const char kPipeReadFailed[] = "PipeSocket::PipeInStream::read";
const char kPipeWriteFailed[] = "PipeSocket::PipeOutStream::write";
const char kPipeInputClosed[] = "PipeSocket::waitForSocketReady: inputStream closed";
const char kPipeOutputClosed[] = "PipeSocket::waitForSocketReady: outputStream closed";

// How long destruction waits for a released opener to end, in real time.
constexpr uint64_t kOpenerReleaseLimitMicros = 5000000;
constexpr uint64_t kOpenerReleasePollMs = 1;

// A write to a FIFO whose reader has gone must fail, not end the process.
void ignoreBrokenPipes() {
  // This applies to the whole process. A write without a reader then returns EPIPE, which
  // writeAll() turns into an exception.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  ::sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, nullptr);
}

// Waits for `events` on fd until the real-time deadline (a
// ScaledClock::realNowMicros value); false once it has passed or when the
// wait fails.
bool waitForPipeEvents(int fd, short events, uint64_t deadline) {
  for (;;) {
    pollfd watched{fd, events, 0};
    // The time left is worked out anew in each round, so interrupting signals do not lengthen the
    // wait.
    const int ready = ::poll(&watched, 1, ScaledClock::millisUntil(deadline));
    if (ready < 0 && errno == EINTR) continue;
    // poll() also reports a hang-up or an error unasked, so true means that the next call will
    // tell, not that data is there.
    return ready > 0;
  }
}

uint64_t realPipeDeadline(int unitMs) {
  // Limits are given in unit time but poll() counts real time, so the conversion happens here.
  return ScaledClock::realNowMicros() + platform::env().realMicros(static_cast<uint64_t>(unitMs));
}

// The path as File checks it (Exception "File::init: ...").
String checkedPipePath(const String& path) { return classlib::File(path).getPath(); }

}  // namespace

// --- PipeStream ---------------------------------------------------------

PipeSocket::PipeStream::~PipeStream() = default;

bool PipeSocket::PipeStream::isOpen() const {
  MutexLock hold(lock_);
  return state_ == kOpen;
}

bool PipeSocket::PipeStream::isClosed() const {
  MutexLock hold(lock_);
  return state_ == kClosed;
}

void PipeSocket::PipeStream::takeDescriptor(int fd, const char* operation) {
  MutexLock hold(lock_);
  // The state is checked first, so a stream already open or closed refuses even a good descriptor.
  // When this throws, the descriptor still belongs to the caller.
  if (state_ != kWaiting) throw new IllegalStateException(operation);
  if (fd == -1) throw new IllegalArgumentException(operation);
  fd_ = fd;
  state_ = kOpen;
}

void PipeSocket::PipeStream::closeDescriptor() {
  MutexLock hold(lock_);
  // Makes a repeated close do nothing, so the destructors can call this after an explicit close.
  if (state_ != kOpen) return;
  state_ = kClosed;
  platform::env().close(fd_);
  fd_ = -1;
}

// --- PipeInStream -------------------------------------------------------

PipeSocket::PipeInStream::~PipeInStream() { closeDescriptor(); }

void PipeSocket::PipeInStream::setFileDescriptor(int fd) {
  takeDescriptor(fd, kPipeInSetDescriptor);
}

int PipeSocket::PipeInStream::read() {
  uint8_t byte = 0;
  // The end of the pipe throws here just like a read error, while the buffer form returns -1 for
  // it.
  if (readLocked(&byte, 1) != 1) throw new IoException(kPipeReadFailed);
  return byte;
}

int PipeSocket::PipeInStream::read(uint8_t* buffer, int length) {
  if (buffer == nullptr) throw new NullPointerException(kPipeReadFailed);
  if (length < 0) throw new IllegalArgumentException(kPipeReadFailed);
  return readLocked(buffer, length);
}

int PipeSocket::PipeInStream::readLocked(uint8_t* buffer, int length) {
  // Held through the wait and the read, so closeDescriptor() cannot take the descriptor away in
  // between. It waits for the read to finish, and so does isOpen().
  MutexLock hold(lock_);
  if (state_ != kOpen)
    throw new IllegalStateException("PipeSocket::PipeInStream::read: pipe not open");
  waitTimeout();
  ssize_t count;
  do {
    count = platform::env().read(fd_, buffer, static_cast<size_t>(length));
  } while (count < 0 && errno == EINTR);
  if (count < 0) throw new IoException(kPipeReadFailed);
  // Nothing for a request of some bytes: the writer has closed its end.
  if (count == 0 && length > 0) return -1;
  return static_cast<int>(count);
}

void PipeSocket::PipeInStream::waitTimeout() {
  const int timeoutMs = getTimeout();
  // Without a timeout the waiting is left to the read itself. A timeout of 0 amounts to a single
  // look at the pipe.
  if (timeoutMs == kNoTimeout) return;
  // Data, the writer's end or an error: the read that follows tells which.
  if (!waitForPipeEvents(fd_, POLLIN, realPipeDeadline(timeoutMs)))
    throw new classlib::InterruptedIoException("PipeSocket::PipeInStream::waitTimeout");
}

void PipeSocket::PipeInStream::setTimeout(int ms) {
  // A separate lock, because waitTimeout() asks for the value while lock_ is held, and so that a
  // change need not wait for a running read.
  MutexLock hold(timeoutLock_);
  timeoutMs_ = ms;
}

int PipeSocket::PipeInStream::getTimeout() const {
  MutexLock hold(timeoutLock_);
  return timeoutMs_;
}

// --- PipeOutStream ------------------------------------------------------

PipeSocket::PipeOutStream::~PipeOutStream() { closeDescriptor(); }

void PipeSocket::PipeOutStream::setFileDescriptor(int fd) {
  platform::Env& env = platform::env();
  // Set after the open, because a non-blocking open for writing fails when no reader is there. The
  // flag makes a full pipe return EAGAIN, without which writeAll() could not keep its limit. A
  // descriptor of -1 passes on to takeDescriptor(), which refuses it.
  if (fd != -1) env.fcntl(fd, F_SETFL, env.fcntl(fd, F_GETFL, 0) | O_NONBLOCK);
  takeDescriptor(fd, kPipeOutSetDescriptor);
}

void PipeSocket::PipeOutStream::write(const uint8_t* buffer, int length) {
  if (buffer == nullptr) throw new NullPointerException(kPipeWriteFailed);
  if (length < 0) throw new IllegalArgumentException(kPipeWriteFailed);
  writeAll(buffer, length);
}

void PipeSocket::PipeOutStream::write(int byte) {
  const uint8_t low = static_cast<uint8_t>(byte);
  writeAll(&low, 1);
}

void PipeSocket::PipeOutStream::writeAll(const uint8_t* buffer, int length) {
  MutexLock hold(lock_);
  if (state_ != kOpen) throw new IoException("PipeSocket::PipeOutStream::write: pipe not open");
  // One deadline for the whole buffer; progress does not renew it.
  const uint64_t deadline = realPipeDeadline(kWriteLimitMs);
  int written = 0;
  while (written < length) {
    // After a partial write of 5 out of 21 bytes, the next one starts at offset 5 and asks for 16.
    const ssize_t count =
        platform::env().write(fd_, buffer + written, static_cast<size_t>(length - written));
    if (count > 0) {
      written += static_cast<int>(count);
      continue;
    }
    // A reader gone (EPIPE) or any other failure ends the write; a full
    // pipe is waited for, but not beyond the limit.
    const bool full = count < 0 && (errno == EAGAIN || errno == EINTR);
    // Bytes written before a failure stay in the pipe, so the reader may have got part of a
    // message.
    if (!full || !waitForPipeEvents(fd_, POLLOUT, deadline))
      throw new IoException(kPipeWriteFailed);
  }
}

// --- RespawnThread ------------------------------------------------------

PipeSocket::RespawnThread::RespawnThread(PipeStream* stream, const String& path, int openFlags)
    : stream_(stream), path_(path), openFlags_(openFlags) {}

// Before the members go: run() uses them until the thread has ended.
PipeSocket::RespawnThread::~RespawnThread() { stopAndJoin(); }

String PipeSocket::RespawnThread::getClassName() const { return "PipeSocket::RespawnThread"; }

void PipeSocket::RespawnThread::run() {
  // Marks the end however run() is left.
  struct EndMark {
    std::atomic<bool>& ended;
    ~EndMark() { ended = true; }
  } mark{ended_};
  platform::Env& env = platform::env();
  const std::string path(path_.toCharArray().get());
  struct stat info {};
  if (env.stat(path, info) != 0) throw new IoException("PipeSocket::RespawnThread::run");
  // A regular file would open without waiting for a partner and make the link look ready.
  if (!S_ISFIFO(info.st_mode)) throw new IoException("PipeSocket::RespawnThread::run: not a pipe");
  int fd;
  do {
    // Blocks until the other end is opened. O_CLOEXEC keeps the descriptor out of programs started
    // by this process.
    fd = env.open(path, openFlags_ | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR && !stopping_);
  // endOpener() frees a blocked open by opening the other end itself, so a good descriptor can
  // arrive after the stop. It is closed here and never reaches the stream.
  if (stopping_) {
    if (fd >= 0) env.close(fd);
    return;
  }
  try {
    // A failed open passes -1 on, which the stream refuses with an exception, so the thread ends
    // without the stream being open.
    stream_->setFileDescriptor(fd);
  } catch (classlib::Exception*) {
    if (fd >= 0) env.close(fd);
    throw;
  }
}

// --- PipeSocket ---------------------------------------------------------

PipeSocket::PipeSocket(const String& inputPath, const String& outputPath, int readyLimitMs)
    : readyLimitMs_(readyLimitMs) {
  // Both paths are checked before the signal setting changes or a thread exists, so a bad path
  // leaves nothing to undo.
  const String input = checkedPipePath(inputPath);
  const String output = checkedPipePath(outputPath);
  ignoreBrokenPipes();
  inputOpener_ = std::make_unique<RespawnThread>(&input_, input, O_RDONLY);
  outputOpener_ = std::make_unique<RespawnThread>(&output_, output, O_WRONLY);
  try {
    inputOpener_->start();
    outputOpener_->start();
  } catch (classlib::Exception*) {
    // The destructor does not run when the constructor throws. Without this, destroying the first
    // opener would join a thread that may be blocked in its open.
    endOpener(inputOpener_, O_WRONLY);
    throw;
  }
}

PipeSocket::~PipeSocket() {
  close();
  // Each opener is freed from the opposite side: the one opening for reading waits for a writer,
  // the other for a reader.
  endOpener(inputOpener_, O_WRONLY);
  endOpener(outputOpener_, O_RDONLY);
}

void PipeSocket::setReadTimeout(int ms) {
  if (ms < kNoTimeout) throw new IllegalArgumentException("PipeSocket::setReadTimeout");
  input_.setTimeout(ms);
}

bool PipeSocket::waitForSocketReady() {
  // This limit runs on the unit's clock, unlike the real-time deadlines of reads and writes.
  const uint64_t deadline = platform::env().nowMs() + static_cast<uint64_t>(readyLimitMs_);
  for (;;) {
    if (isReady()) return true;
    // Closed, or its opener has ended without opening the FIFO: never opens.
    if (input_.isClosed() || (inputOpener_->hasEnded() && !input_.isOpen()))
      throw new IllegalStateException(kPipeInputClosed);
    // The end mark is read before the state, here and for the input. The opener sets it after
    // handing over the descriptor, so once it is seen the state is settled; the other order could
    // miss an open made in between.
    if (output_.isClosed() || (outputOpener_->hasEnded() && !output_.isOpen()))
      throw new IllegalStateException(kPipeOutputClosed);
    // If both are still waiting, the input is the one named.
    if (platform::env().nowMs() >= deadline)
      throw new IllegalStateException(input_.isOpen() ? kPipeOutputClosed : kPipeInputClosed);
    classlib::Thread::sleep(kReadyPollMs);
  }
}

void PipeSocket::close() {
  input_.close();
  output_.close();
}

void PipeSocket::endOpener(std::unique_ptr<RespawnThread>& opener, int releaseFlags) {
  if (!opener) return;
  // Must come before the release, so that an opener woken by it finds the stop request and drops
  // its descriptor.
  opener->requestStop();
  platform::Env& env = platform::env();
  const std::string path(opener->getPath().toCharArray().get());
  int release = -1;
  const uint64_t deadline = ScaledClock::realNowMicros() + kOpenerReleaseLimitMicros;
  while (opener->isAlive() && !opener->hasEnded() && ScaledClock::realNowMicros() < deadline) {
    // Held until the opener has ended, so its open cannot wait again.
    if (release < 0) release = env.open(path, releaseFlags | O_NONBLOCK | O_CLOEXEC);
    env.sleepMs(kOpenerReleasePollMs);
  }
  // Destroying the opener joins its thread, and the releasing end is closed after that.
  opener.reset();
  if (release >= 0) env.close(release);
}
