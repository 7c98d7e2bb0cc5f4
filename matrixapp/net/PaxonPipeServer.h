// Paxon in the name: the application packet protocol.
// Serves one pair of named pipes to a local program (the console menu or
// the SNMP agent): a reader thread takes pipe messages from the incoming
// FIFO and queues their packets with the pipe's source port; write() sends
// packets back as protocol-2 messages on the outgoing FIFO.
//
// Pipe message, big-endian: header length (4) = 10, version (1) = 1,
// protocol (1), payload length (4), payload. Protocol 3 adds an extended
// header after it: length (4) = 14, version (1) = 1, protocol (1), payload
// length (4), port (4); only the pipe's own port is accepted there. Payloads
// over 1024 bytes are discarded.
//
// The reader never spins: when the writing program closes its end, the
// FIFO is opened again and the reader waits for the next writer. Packets
// written before the other program has opened the outgoing FIFO are lost.
// Diagnostics are written whatever the debug switches, each beginning with
// the server's log prefix.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "matrixapp/sync/SimpleThread.h"
#include "matrixapp/sync/StopSignal.h"

class ControllerQueue;

class PaxonPipeServer {
 public:
  static constexpr size_t kMaxPayload = 1024;
  static constexpr size_t kHeaderSize = 10;
  static constexpr size_t kExtendedHeaderSize = 14;
  // The longest a message write waits for a reader that does not read.
  static constexpr long kWriteLimitMs = 2000;

  // The console menu's pipes, "/dev/serialToMainApp" and
  // "/dev/serialFromMainApp", source port 119.
  static std::unique_ptr<PaxonPipeServer> console(ControllerQueue& receiveQueue);
  // The SNMP agent's pipes, "/dev/snmpToMainApp" and "/dev/snmpFromMainApp",
  // source port 117.
  static std::unique_ptr<PaxonPipeServer> snmp(ControllerQueue& receiveQueue);

  // Serves the FIFOs at the (machine) paths given and starts the reader and
  // the output opener threads. SIGPIPE is ignored while any server lives.
  PaxonPipeServer(ControllerQueue& receiveQueue, const std::string& inPath,
                  const std::string& outPath, int sourcePort, const std::string& logPrefix);
  // Closes both FIFOs and ends both threads.
  ~PaxonPipeServer();
  PaxonPipeServer(const PaxonPipeServer&) = delete;
  PaxonPipeServer& operator=(const PaxonPipeServer&) = delete;

  // Sends one packet as a protocol-2 message. Dropped silently while the
  // other program has not opened the outgoing FIFO; a failed or timed-out
  // write prints "write: write failure". Callers serialise their writes.
  bool write(const uint8_t* bytes, size_t size);
  bool isOutputOpen() const;
  // How often the incoming FIFO has been opened (once per writer session).
  unsigned inputOpenCount() const;

  // State of a FIFO end: not yet open, open, or closed for good.
  enum StreamState { NOT_OPEN = 1, OPEN = 2, CLOSED = 3 };

  class PipeStream {
   public:
    PipeStream(const std::string& logPrefix, const char* name);
    virtual ~PipeStream();
    // Takes over an open descriptor; only while not open.
    virtual bool setFileDescriptor(int fd);
    bool isOpen() const;
    // Closes the descriptor; `final` marks the stream closed for good,
    // otherwise it may be opened again.
    void close(bool final);
    int fd() const;

   protected:
    const std::string& prefix() const { return prefix_; }
    mutable std::mutex mutex_;
    StreamState state_ = NOT_OPEN;
    int fd_ = -1;

   private:
    std::string prefix_;
    const char* name_;
  };

  // The read side: reads wait with poll() and end early on the stop signal.
  class PipeInputStream : public PipeStream {
   public:
    enum Result { OK, WRITER_GONE, STOPPED };
    PipeInputStream(const std::string& logPrefix, const StopSignal& stop);
    // Reads exactly `length` bytes.
    Result readFully(uint8_t* buffer, size_t length);
    // Reads and drops `length` bytes in pieces of at most kMaxPayload.
    Result discard(size_t length);

   private:
    const StopSignal& stop_;
  };

  // The write side: a message goes out whole or is reported failed.
  class PipeOutputStream : public PipeStream {
   public:
    explicit PipeOutputStream(const std::string& logPrefix);
    // Makes the descriptor non-blocking so a write has a time limit.
    bool setFileDescriptor(int fd) override;
    bool write(const uint8_t* buffer, size_t length);
  };

  // Opens one FIFO (blocking until the other program opens its end) and
  // hands the descriptor to its stream; the output opener ends there. A
  // path that exists but is no FIFO is reported and not opened.
  class IoInitThread : public SimpleThread {
   public:
    IoInitThread(PipeStream& stream, const std::string& path, int openFlags,
                 const std::string& logPrefix);
    ~IoInitThread() override;

   protected:
    bool openStream();
    const std::string& prefix() const { return prefix_; }
    PipeStream& stream_;
    const std::string path_;

   private:
    void run() override { openStream(); }
    const int openFlags_;
    const std::string prefix_;
  };

  // Reads messages from the incoming FIFO until the server stops.
  class ReaderThread : public IoInitThread {
   public:
    ReaderThread(PaxonPipeServer& server, const std::string& path);
    ~ReaderThread() override;
    unsigned openCount() const { return opens_; }

   private:
    void run() override;
    PipeInputStream::Result readMessage();
    PipeInputStream::Result findHeader(uint8_t header[kHeaderSize]);
    PipeInputStream::Result handlePaxonPacket(uint32_t length);
    PipeInputStream::Result handleExtendedPaxonPacket();
    PipeInputStream::Result readPayload(uint32_t length, int port, const char* overflowText);

    PaxonPipeServer& server_;
    PipeInputStream& input_;
    uint8_t buffer_[kMaxPayload];
    std::atomic<unsigned> opens_{0};
  };

 private:
  void queuePacket(const uint8_t* bytes, size_t size, int port);

  ControllerQueue& queue_;
  const std::string inPath_;
  const std::string outPath_;
  const int sourcePort_;
  const std::string prefix_;
  StopSignal stop_;
  PipeOutputStream output_;
  PipeInputStream input_;
  std::unique_ptr<ReaderThread> reader_;
  std::unique_ptr<IoInitThread> outputOpener_;
};
