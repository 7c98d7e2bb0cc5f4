// A two-way byte link over two named pipes (FIFOs) of the unit: this
// program reads the input FIFO and writes the output FIFO. Opening a FIFO
// waits until the peer opens its other end, so each direction is opened on
// a thread of its own (RespawnThread), started by the constructor; the
// streams are usable once open. The order in which the peer opens its ends
// does not matter.
//
// Waiting: waitForSocketReady() polls every 50 ms (unit time) until both
// directions are open. It gives up at once on a direction that was closed
// or whose opener thread has ended without opening its FIFO (path missing,
// not a FIFO, open refused: the opener prints its exception line), and on
// the first direction not open once the wait limit given to the
// constructor has passed; it then throws IllegalStateException
// "PipeSocket::waitForSocketReady: inputStream closed" (or "outputStream
// closed") for that direction.
//
// Reading: blocking, or bounded by setReadTimeout() (0 is a poll). Writing:
// a message goes out whole within kWriteLimitMs (unit time) or fails; a
// reader that has gone away fails the write (SIGPIPE is ignored from the
// first socket on, for the rest of the process). Failures throw the
// classlib exceptions named at each operation.
//
// Destruction closes both directions, then releases an opener still
// waiting in its open by opening the other end of its FIFO without
// blocking, waits for both openers to end, and joins them (no thread is
// cancelled).
//
// Threads: the socket is used by one thread; the openers touch only their
// own stream, under its lock. Each stream's lock guards its state and
// descriptor; the input stream's timeout lock guards the timeout and is
// taken inside the stream lock, never the other way round.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "lib/io/InputStream.h"
#include "lib/io/OutputStream.h"
#include "lib/lang/Mutex.h"
#include "lib/lang/Object.h"
#include "lib/lang/String.h"
#include "lib/lang/Thread.h"

class PipeSocket : public classlib::Object {
 public:
  static constexpr int kReadyPollMs = 50;
  static constexpr int kWriteLimitMs = 2000;
  static constexpr int kNoTimeout = -1;

  // State of one direction.
  static constexpr int kWaiting = 1;
  static constexpr int kOpen = 2;
  static constexpr int kClosed = 3;

  // One direction: its state (waiting -> open -> closed, closed being
  // final) and descriptor (-1 when none), both guarded by the lock.
  class PipeStream {
   public:
    PipeStream() = default;
    PipeStream(const PipeStream&) = delete;
    PipeStream& operator=(const PipeStream&) = delete;
    virtual ~PipeStream();

    // Takes over an open descriptor: only while waiting, and fd must not
    // be -1 (IllegalStateException / IllegalArgumentException
    // "PipeSocket::Pipe{In,Out}Stream::setFileDescriptor").
    virtual void setFileDescriptor(int fd) = 0;
    bool isOpen() const;
    bool isClosed() const;

   protected:
    void takeDescriptor(int fd, const char* operation);
    // Open -> closed, closing the descriptor; nothing in another state.
    void closeDescriptor();

    mutable classlib::Mutex lock_;
    int state_ = kWaiting;
    int fd_ = -1;
  };

  class PipeInStream : public classlib::Object, public PipeStream, public classlib::InputStream {
   public:
    PipeInStream() = default;
    ~PipeInStream() override;

    void setFileDescriptor(int fd) override;
    // Always 0.
    int available() override { return 0; }
    void close() override { closeDescriptor(); }
    // One byte, 0..255; IoException "PipeSocket::PipeInStream::read" for
    // anything but exactly one byte (the writer's end included).
    int read() override;
    // Up to `length` bytes in one read: the count, or -1 when the writer
    // has closed its end. NullPointerException / IllegalArgumentException
    // "PipeSocket::PipeInStream::read" for no buffer or a negative length;
    // IllegalStateException "PipeSocket::PipeInStream::read: pipe not
    // open"; InterruptedIoException "PipeSocket::PipeInStream::waitTimeout"
    // when the timeout passes without data; IoException
    // "PipeSocket::PipeInStream::read" when the read fails.
    int read(uint8_t* buffer, int length) override;

    void setTimeout(int ms);
    int getTimeout() const;

   private:
    int readLocked(uint8_t* buffer, int length);
    // With a timeout, waits (stream lock held) until data or the writer's
    // end is there.
    void waitTimeout();

    mutable classlib::Mutex timeoutLock_;
    int timeoutMs_ = kNoTimeout;  // guarded by timeoutLock_
  };

  class PipeOutStream : public classlib::Object, public PipeStream, public classlib::OutputStream {
   public:
    PipeOutStream() = default;
    ~PipeOutStream() override;

    // Also makes the descriptor non-blocking, so that a write can be
    // bounded in time.
    void setFileDescriptor(int fd) override;
    void close() override { closeDescriptor(); }
    // Does nothing: writes go straight to the descriptor.
    void flush() override {}
    // All `length` bytes within kWriteLimitMs. NullPointerException /
    // IllegalArgumentException "PipeSocket::PipeOutStream::write" for no
    // buffer or a negative length; IoException
    // "PipeSocket::PipeOutStream::write: pipe not open"; IoException
    // "PipeSocket::PipeOutStream::write" when the write fails (the reader
    // is gone) or the limit passes.
    void write(const uint8_t* buffer, int length) override;
    void write(int byte) override;

   private:
    void writeAll(const uint8_t* buffer, int length);
  };

  // Opens one FIFO for one stream. run(): IoException
  // "PipeSocket::RespawnThread::run" when the path cannot be examined,
  // "...: not a pipe" when it is no FIFO; the stream's setFileDescriptor
  // failure when the open fails. Told to stop, it closes what it opened
  // instead of handing it over. Destruction stops the thread (cancelling an
  // open still waiting) and joins it before the members go.
  class RespawnThread : public classlib::Thread {
   public:
    RespawnThread(PipeStream* stream, const classlib::String& path, int openFlags);
    ~RespawnThread() override;

    void run() override;
    // Names the thread in its exception line.
    classlib::String getClassName() const override;
    void requestStop() { stopping_ = true; }
    // Whether run() has ended.
    bool hasEnded() const { return ended_; }
    const classlib::String& getPath() const { return path_; }

   private:
    PipeStream* const stream_;  // not owned
    const classlib::String path_;
    const int openFlags_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> ended_{false};
  };

  // `inputPath` and `outputPath` are the unit's FIFO paths (Exception
  // "File::init: ..." for an empty or too long one). Starts both openers
  // and returns; waitForSocketReady() gives up after `readyLimitMs`.
  PipeSocket(const classlib::String& inputPath, const classlib::String& outputPath,
             int readyLimitMs);
  PipeSocket(const PipeSocket&) = delete;
  PipeSocket& operator=(const PipeSocket&) = delete;
  ~PipeSocket() override;

  classlib::InputStream* getInputStream() { return &input_; }
  classlib::OutputStream* getOutputStream() { return &output_; }
  // -1: reads block; 0 or more: each read waits at most that long.
  // IllegalArgumentException "PipeSocket::setReadTimeout" below -1.
  void setReadTimeout(int ms);
  int getReadTimeout() const { return input_.getTimeout(); }
  bool isReady() const { return input_.isOpen() && output_.isOpen(); }
  // True once both directions are open; see the top for when it throws.
  bool waitForSocketReady();
  // Closes the input, then the output.
  void close();

 private:
  // Ends an opener: releases it from a waiting open by opening the FIFO's
  // other end without blocking (`releaseFlags`), waits for its run() to
  // end, joins it.
  static void endOpener(std::unique_ptr<RespawnThread>& opener, int releaseFlags);

  PipeOutStream output_;
  PipeInStream input_;
  const int readyLimitMs_;
  std::unique_ptr<RespawnThread> inputOpener_;
  std::unique_ptr<RespawnThread> outputOpener_;
};
