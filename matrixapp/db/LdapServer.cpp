/*
 * Keeps a directory server's name, port and method and converts them to and from a fixed-width
 * byte form. The constructors and setDomainName() hold the name to 80 bytes, and toStream() relies
 * on that: it copies the whole name without a length check of its own. Assignment goes through
 * clear() and the setters, so it passes the same cut.
 */
#include "matrixapp/db/LdapServer.h"

#include <algorithm>
#include <cstring>
#include <iomanip>

#include "matrixapp/base/Debug.h"

namespace {

// The name in a field of `width` bytes: up to its first zero byte.
std::string nameInField(const uint8_t* field, size_t width) {
  const char* chars = reinterpret_cast<const char*>(field);
  // strnlen stops at the field's end, so a name that fills the field needs no zero byte.
  return std::string(chars, strnlen(chars, width));
}

}  // namespace

LdapServer::LdapServer() {
  DIAG_IF(LDAP) << "LdapServer::LdapServer() - default is " << domainName_ << " :: size is "
                << domainName_.size();
}

LdapServer::LdapServer(const LdapServer& other)
    : domainName_(other.domainName_), portNumber_(other.portNumber_), method_(other.method_) {
  DIAG_IF(LDAP) << "LdapServer::LdapServer() - copy is " << domainName_;
}

LdapServer::LdapServer(const uint8_t* bytes, int width) {
  // A negative width becomes 0 and one above 80 becomes 80. Port and method are read straight
  // after the clamped width, so width 200 takes the port from bytes 80 and 81.
  const size_t w = static_cast<size_t>(std::clamp(width, 0, static_cast<int>(kDomainNameWidth)));
  domainName_ = nameInField(bytes, w);
  // High byte first: 0x01, 0x85 gives 0x0185, port 389.
  portNumber_ = static_cast<uint16_t>(bytes[w] << 8 | bytes[w + 1]);
  method_ = bytes[w + 2];
  if (Debug::on(LDAP)) {
    Diag() << std::uppercase << std::hex << "Byte1:0x" << unsigned{bytes[w]} << " Byte2:0x"
           << unsigned{bytes[w + 1]};
    Diag() << "LdapServer::LdapServer(stream,size)  -  Domain:" << domainName_
           << " Port:" << portNumber_ << " Method:" << method_ << " Size:" << domainName_.size();
  }
}

LdapServer::LdapServer(const std::string& domainName, uint16_t port, int32_t method, size_t size)
    : domainName_(domainName.substr(0, std::min(size, kDomainNameWidth))),
      portNumber_(port),
      method_(method) {
  DIAG_IF(LDAP) << "LDapServer::LdapServer(dn,p,b,max) -  is " << domainName_;
}

LdapServer& LdapServer::operator=(const LdapServer& other) {
  DIAG_IF(LDAP) << "LdapServer::operator= (method)";
  // Must come before clear(), which would empty the very name that setDomainName() reads next.
  if (this == &other) return *this;
  clear();
  setDomainName(other.domainName_);
  setPortNumber(other.portNumber_);
  setMethod(other.method_);
  return *this;
}

void LdapServer::clear() {
  domainName_.clear();
  portNumber_ = kDefaultPort;
  method_ = kPlainLdap;
}

void LdapServer::setDomainName(const std::string& name) {
  domainName_ = name.substr(0, kDomainNameWidth);
  DIAG_IF(LDAP) << "LdapServer::setDomainName  - " << domainName_ << "Size: " << domainName_.size();
}

void LdapServer::setPortNumber(uint16_t port) {
  portNumber_ = port;
  DIAG_IF(LDAP) << "LdapServer::setPortNumber  - " << portNumber_;
}

void LdapServer::getPortNumber(std::string& text) const {
  text = std::to_string(portNumber_);
  if (Debug::on(LDAP)) {
    Diag() << "LdapServer::getPortNumber(string&) - " << text;
    Diag() << "LdapServer::getPortNumber  portNumber=" << portNumber_;
  }
}

size_t LdapServer::getSize() const {
  DIAG_IF(LDAP) << "LdapServer::getSize  - " << kDomainNameWidth;
  return kDomainNameWidth;
}

void LdapServer::toStream(uint8_t* out) const {
  // The name copy writes only its own bytes; the zeros after it mark the end of a short name for
  // the reader.
  std::memset(out, 0, kStreamSize);
  std::memcpy(out, domainName_.data(), domainName_.size());
  out[kDomainNameWidth] = static_cast<uint8_t>(portNumber_ >> 8);
  out[kDomainNameWidth + 1] = static_cast<uint8_t>(portNumber_);
  // Only the low byte is kept, so method 0x102 is written as 0x02.
  out[kDomainNameWidth + 2] = static_cast<uint8_t>(method_);
}
