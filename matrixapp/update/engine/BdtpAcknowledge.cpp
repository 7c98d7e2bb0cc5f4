/*
 * Builds, checks and prints the acknowledge packets of the link. The constructors with a code fix
 * the type and both address bytes and leave the rest to BdtpPacket. toString() asks isValid()
 * before it looks up the name, because commandName() throws for a code it does not list.
 */
#include "matrixapp/update/engine/BdtpAcknowledge.h"

#include "lib/lang/Exception.h"
#include "matrixapp/update/engine/BdtpCommandCodes.h"

using classlib::String;

BdtpAcknowledge::BdtpAcknowledge() = default;

BdtpAcknowledge::BdtpAcknowledge(int sequenceNumber, int code)
    : BdtpPacket(kAcknowledge, sequenceNumber, kAddress, kAddress, code) {}

BdtpAcknowledge::BdtpAcknowledge(int sequenceNumber, int code, const uint8_t* payload, int count)
    : BdtpPacket(kAcknowledge, sequenceNumber, kAddress, kAddress, code, payload, count) {}

bool BdtpAcknowledge::isValid() const {
  // hasCommandCode() comes before getCommandCode(), so the code is read only from a packet that
  // has one.
  return BdtpPacket::isValid() && getType() == kAcknowledge && hasCommandCode() &&
         BdtpCommandCodes::isAcknowledgeCode(getCommandCode());
}

String BdtpAcknowledge::commandName() const {
  switch (getCommandCode()) {
    case kAckOk:
      return "Ack Ok";
    case kAckRetry:
      return "Ack Retry";
    case kAckIdle:
      return "Ack Idle";
    case kAckFlushed:
      return "Ack Flushed";
    case kAckBusy:
      return "Ack Busy";
    case kAckInvalid:
      return "Ack Invalid";
    case kAckPayload:
      // An Ack Payload without bytes shows empty brackets.
      return String("Ack Payload, data=[") + (hasPayload() ? payloadText() : String()) + "]";
    // A code added to the acknowledge table needs a case here too, or toString() throws for a
    // valid packet.
    default:
      throw new classlib::RuntimeException("BdtpAcknowledge::toString: unknown command code");
  }
}

String BdtpAcknowledge::toString() const {
  if (!isValid()) return getClassName() + " [packet invalid]";
  return getClassName() + " [sequence number=" + getSequenceNumber() +
         ", command=" + commandName() + "]";
}
