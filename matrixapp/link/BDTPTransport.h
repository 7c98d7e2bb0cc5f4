// BDTP, the frame protocol of the serial data links to user stations and
// server pods, and the transport both link ends are built on.
//
// A frame as sent: leader 0x9B, header (bits 7-6 frame type, bits 5-0
// sequence number 1..63), payload, additive checksum, trailer 0x9C. Inside
// header and payload every byte 0x9A..0x9D travels as 0x9A, byte - 0x9A; a
// checksum 0x9A..0x9D travels as 0x9A, checksum - 0x34. Summing a frame as
// sent, each escape byte counted as 0x34, gives 0 modulo 256. A frame is at
// most 255 bytes as sent.
//
// One transport is used by one thread at a time; its buffers are fixed and
// nothing on the frame path allocates.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "matrixapp/base/SecretMask.h"

enum class BdtpFrameType : uint8_t {
  ApplicationMessage = 0x00,
  MasterQuery = 0x40,
  Acknowledge = 0x80,
  OutOfBandMessage = 0xC0,
};

// Code byte of an acknowledge payload. Flushed, Busy and Payload belong to
// the update engine's link; the application links neither send nor act on
// them.
enum class BdtpAckCode : uint8_t {
  AckOk = 1,
  AckRetry = 2,
  AckIdle = 4,
  AckFlushed = 5,
  AckBusy = 8,
  AckInvalid = 16,
  AckPayload = 20,
};

class BDTPTransport {
 public:
  static constexpr size_t kMaxFrameLength = 255;
  static constexpr size_t kBufferSize = 255;
  // Widest payload a frame can carry when nothing needs escaping.
  static constexpr size_t kMaxPayloadLength = 251;
  static constexpr uint8_t kLeader = 0x9B;
  static constexpr uint8_t kTrailer = 0x9C;
  static constexpr uint8_t kEscape = 0x9A;

  // What unwrapFrame found in a frame.
  struct Unwrapped {
    uint16_t payloadLength = 0;  // unescaped bytes between header and checksum
    uint8_t header = 0;
    bool hasHeader = false;
    bool checksumOk = false;  // well formed and sums to 0
    bool lengthOk = false;    // payload byte 2 is its length minus 3
    bool valid() const { return checksumOk && lengthOk; }
  };

  // --- The frame format, free of any device --------------------------------
  // Frames `length` payload bytes behind `header` into out (room for
  // kMaxFrameLength bytes). Returns the frame length, or 0 when the frame
  // would pass kMaxFrameLength bytes (nothing useful is written then).
  static uint16_t buildFrame(uint8_t header, const uint8_t* payload, size_t length, uint8_t* out);
  // Checks one frame (leader to trailer, as sent) and unescapes its payload
  // into payload (room for kBufferSize bytes). Never reads past `length`
  // nor writes past kBufferSize.
  static Unwrapped unwrapFrame(const uint8_t* frame, size_t length, uint8_t* payload);
  // Number of bytes the payload takes once escaped.
  static size_t escapedLength(const uint8_t* payload, size_t length);
  // True when an application message with this payload fits in one frame
  // whatever sequence number it leaves with (its checksum may need escaping).
  static bool fitsInFrame(const uint8_t* payload, size_t length);

  // Poll payload 60 60 00; returns 3.
  static uint16_t makeQuery(uint8_t* buffer);
  // Acknowledge payload 60 60 01 code; returns 4.
  static uint16_t makeAck(uint8_t* buffer, BdtpAckCode code);
  // 1, 2, ..., 63, 1, ...
  static void nextSequenceNumber(uint8_t& sequence);

  // --- The transport ---------------------------------------------------------
  explicit BDTPTransport(std::string deviceName = "");
  virtual ~BDTPTransport() = default;
  BDTPTransport(const BDTPTransport&) = delete;
  BDTPTransport& operator=(const BDTPTransport&) = delete;

  // Open and close the link device; supplied by the station and pod sides.
  virtual bool openDevice(const std::string& deviceName, int readTimeout, int writeTimeout,
                          int board) = 0;
  virtual bool closeDevice() = 0;

  // Frames the first payloadLength bytes of the payload buffer into the
  // frame buffer with the current sequence byte. Returns the frame length,
  // 0 when the frame would not fit.
  uint16_t wrap(BdtpFrameType type, uint16_t payloadLength);
  // Writes the frame buffer to the device in one write. Returns the count
  // written, -1 when the write failed or the device is closed.
  int sendBdtpPacket(uint16_t frameLength);
  // Reads until one whole frame (at most maxLength bytes) is in the frame
  // buffer. Of several frames that end inside one read only the last one is
  // kept; a leader inside a frame restarts it. Returns the frame length, 0
  // when the device is closed, a read fails or gives nothing, no frame
  // completes within 32 reads, or maxLength bytes pass without one.
  uint16_t receiveBdtpPacket2(uint16_t maxLength);
  // Checks the frame in the frame buffer and unescapes its payload into the
  // payload buffer; takes the header's sequence number and frame type (the
  // old sequence byte becomes the previous one). Returns the payload length;
  // valid() tells whether the frame passed.
  uint16_t verifyAndUnwrap(uint16_t frameLength);

  // Empties the assembly ring, zeroes both buffers, frame type and valid flag.
  void clearBuffers();
  // Pulses the FPGA's debug register with `code` (logic-analyser trigger).
  void triggerDebugInfo(uint16_t code);

  // Diagnostic fragments: " KivSide Port 0x3", " SeqNum 0x7", ":0x9B:0x47 ".
  // printBytes takes a frame as sent (starting with the leader) or a
  // payload; either way the passwords of the packet in it show as "**".
  std::string printPortName() const;
  std::string printSequenceNumber() const;
  static std::string printBytes(size_t count, const uint8_t* bytes);
  // Which bytes of a frame as sent (escapes included; it may lack its end)
  // carry the passwords of its payload.
  static SecretMask frameSecrets(const uint8_t* frame, size_t length);

  const std::string& deviceName() const { return deviceName_; }
  // Port number of the device: dloutN is N + 1, dlinN is N + 129; 0 if neither.
  int portFromDeviceName() const;
  bool isOpen() const { return fd_ >= 0; }

  uint8_t* frameBuffer() { return frameBuf_.data(); }
  uint8_t* payloadBuffer() { return payloadBuf_.data(); }
  const uint8_t* frameBuffer() const { return frameBuf_.data(); }
  const uint8_t* payloadBuffer() const { return payloadBuf_.data(); }
  uint8_t sequenceNumber() const { return seq_; }
  void setSequenceNumber(uint8_t sequence) { seq_ = sequence; }
  uint8_t previousSequenceNumber() const { return prevSeq_; }
  BdtpFrameType frameType() const { return static_cast<BdtpFrameType>(frameType_); }
  uint8_t receivedHeader() const { return rxHeader_; }
  uint8_t sentHeader() const { return txHeader_; }
  bool valid() const { return valid_; }

 protected:
  // The device's byte stream; a device stand-in may override both.
  virtual ssize_t readDevice(uint8_t* buffer, size_t count);
  virtual ssize_t writeDevice(const uint8_t* buffer, size_t count);
  // "Time [seconds.microseconds] " of the unit clock, for link traces.
  std::string timeStamp() const;

  std::string deviceName_;
  int fd_ = -1;

 private:
  // The frame receiveBdtpPacket2 is looking for.
  struct Assembly {
    bool collecting = false;  // a leader was seen
    size_t budget = 0;        // bytes read for this frame
  };
  // Ends a receive on a read that gave nothing (0) or failed (< 0).
  uint16_t endOnEmptyRead(ssize_t got, bool collecting);
  // Runs the `count` bytes of one read, in the frame buffer, through the
  // ring. Returns the frame length when a frame ends the read, 0 when the
  // ring overflowed, nothing when more must be read.
  std::optional<uint16_t> assembleFromRead(size_t count, Assembly& assembly);
  // Moves the frame in the ring to the frame buffer; returns its length.
  uint16_t takeAssembledFrame();
  bool appendToRing(uint8_t byte);
  void reportDiscardedFrame() const;
  uint16_t failReceive(const char* why, bool collecting, size_t count, size_t index);

  std::array<uint8_t, kBufferSize> ring_{};  // frame being assembled
  size_t ringLength_ = 0;
  std::array<uint8_t, kBufferSize> frameBuf_{};
  std::array<uint8_t, kBufferSize> payloadBuf_{};
  uint8_t rxHeader_ = 0;
  uint8_t txHeader_ = 0;
  uint8_t seq_ = 1;
  uint8_t prevSeq_ = 0;
  uint8_t frameType_ = 0;
  bool valid_ = false;
};
