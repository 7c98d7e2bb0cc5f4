// One directory (LDAP) server of the directory-login settings: host name,
// TCP port and connection method, with its fixed-width stream form
//   0..79 domain name (zero-padded), 80..81 port big-endian, 82 method.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class LdapServer {
 public:
  static constexpr size_t kDomainNameWidth = 80;
  static constexpr uint16_t kDefaultPort = 389;
  static constexpr int32_t kPlainLdap = 1;  // any other method means TLS
  // Bytes of the stream form with the full name width.
  static constexpr size_t kStreamSize = kDomainNameWidth + 3;

  // Empty name, port 389, plain LDAP.
  LdapServer();
  LdapServer(const LdapServer& other);
  // Reads the stream form whose name field is `width` bytes wide (cut to
  // 80); the name ends at the field's first zero byte. `bytes` must hold
  // width + 3 bytes.
  LdapServer(const uint8_t* bytes, int width);
  // The name is cut to `size` bytes (at most 80).
  LdapServer(const std::string& domainName, uint16_t port, int32_t method,
             size_t size = kDomainNameWidth);
  LdapServer& operator=(const LdapServer& other);

  // Back to the defaults of the default constructor.
  void clear();

  void setDomainName(const std::string& name);  // cut to 80 bytes
  void setPortNumber(uint16_t port);
  void setMethod(int32_t method) { method_ = method; }

  std::string getDomainName() const { return domainName_; }
  uint16_t getPortNumberValue() const { return portNumber_; }
  // The port as decimal digits.
  void getPortNumber(std::string& text) const;
  int32_t getMethod() const { return method_; }
  // Width of the domain-name field: always 80.
  size_t getSize() const;

  // Writes the kStreamSize-byte stream form to `out`.
  void toStream(uint8_t* out) const;

 private:
  std::string domainName_;
  uint16_t portNumber_ = kDefaultPort;
  int32_t method_ = kPlainLdap;
};
