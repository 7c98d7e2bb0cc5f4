// A failure of the BDTP frame on the update engine's link; raised only as
// one of its subclasses (BdtpInvalidChecksumException.h).
#pragma once

#include <utility>

#include "lib/lang/Exception.h"

class BdtpException : public classlib::IoException {
 public:
  explicit BdtpException(classlib::String message) : IoException(std::move(message)) {}
};
