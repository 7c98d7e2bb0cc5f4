// A frame whose checksum did not add up, with the sequence number its
// header carried, so the damaged frame can be answered with Ack Invalid.
#pragma once

#include <utility>

#include "matrixapp/update/engine/BdtpException.h"

class BdtpInvalidChecksumException : public BdtpException {
 public:
  BdtpInvalidChecksumException(classlib::String message, int sequenceNumber)
      : BdtpException(std::move(message)), sequenceNumber_(sequenceNumber) {}

  int getSequenceNumber() const { return sequenceNumber_; }

 private:
  int sequenceNumber_;
};
