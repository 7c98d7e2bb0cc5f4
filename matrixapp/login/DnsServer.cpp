/*
 * Fills, prints and tests a four-byte IPv4 address; a longer source is cut and a shorter one
 * leaves the rest zero.
 */
#include "matrixapp/login/DnsServer.h"

#include <algorithm>

#include "matrixapp/base/Debug.h"

DnsServer::DnsServer(const uint8_t* bytes, size_t length) {
  std::copy_n(bytes, std::min(length, address_.size()), address_.begin());
}

void DnsServer::setIpAddress(const Address& address) {
  address_ = address;
  if (Debug::on(LDAP)) {
    Diag line;
    line << "DnsServer::setIpAddress(char*) - ";
    // As plain uint8_t the bytes could print as characters. The trace ends in a dot: "10.0.0.1.".
    for (uint8_t b : address_) line << unsigned{b} << ".";
  }
}

std::string DnsServer::toString() const {
  return std::to_string(address_[0]) + "." + std::to_string(address_[1]) + "." +
         std::to_string(address_[2]) + "." + std::to_string(address_[3]);
}

bool DnsServer::isZero() const {
  return std::all_of(address_.begin(), address_.end(), [](uint8_t b) { return b == 0; });
}
