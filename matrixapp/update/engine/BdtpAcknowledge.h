// The acknowledge of the update engine's link (type 0x80, address bytes
// 0x60 0x60): the answer to polls and application messages. Its command
// code is the acknowledge code; Ack Payload carries bytes (the unit id).
#pragma once

#include "matrixapp/update/engine/BdtpPacket.h"

class BdtpAcknowledge : public BdtpPacket {
 public:
  static constexpr int kAckOk = 1;
  static constexpr int kAckRetry = 2;
  static constexpr int kAckIdle = 4;
  static constexpr int kAckFlushed = 5;
  static constexpr int kAckBusy = 8;
  static constexpr int kAckInvalid = 16;
  static constexpr int kAckPayload = 20;
  static constexpr int kAddress = 0x60;

  // Empty and not valid: a reply buffer to assign acknowledges to.
  BdtpAcknowledge();
  // Checks as BdtpPacket's constructors do.
  BdtpAcknowledge(int sequenceNumber, int code);
  BdtpAcknowledge(int sequenceNumber, int code, const uint8_t* payload, int count);

  // "BdtpAcknowledge [sequence number=5, command=Ack Ok]"; an Ack Payload
  // adds ", data=[1 2 ...]" to its name; "packet invalid" in the brackets
  // when isValid() is false.
  classlib::String toString() const override;
  // The valid flag, type 0x80 and a known acknowledge code: a received
  // packet with an unknown code is filled but not valid, so it is never
  // written.
  bool isValid() const override;

 private:
  classlib::String commandName() const;
};
