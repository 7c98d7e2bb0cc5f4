#include "matrixapp/db/LdapChunk.h"

#include <algorithm>
#include <cassert>

LdapChunk::LdapChunk(const uint8_t* bytes) { std::copy(bytes, bytes + kSize, bytes_.begin()); }

size_t LdapChunk::serverOffset(Server which) {
  return which == PRIMARY ? PRIMARY_SERVER : SECONDARY_SERVER;
}

size_t LdapChunk::dnsOffset(size_t index) {
  assert(index < kDnsServers);
  return DNS_SERVERS + 4 * std::min(index, kDnsServers - 1);
}

LdapServer LdapChunk::server(Server which) const {
  return LdapServer(&bytes_[serverOffset(which)], LdapServer::kDomainNameWidth);
}

void LdapChunk::setServer(Server which, const LdapServer& server) {
  server.toStream(&bytes_[serverOffset(which)]);
}

LdapChunk::Address LdapChunk::dnsServer(size_t index) const {
  Address address;
  const size_t at = dnsOffset(index);
  std::copy(&bytes_[at], &bytes_[at] + address.size(), address.begin());
  return address;
}

void LdapChunk::setDnsServer(size_t index, const Address& address) {
  std::copy(address.begin(), address.end(), &bytes_[dnsOffset(index)]);
}

LdapSearch LdapChunk::search() const {
  return LdapSearch(&bytes_[SEARCH], LdapSearch::kNameWidth, LdapSearch::kBaseWidth,
                    LdapSearch::kUidWidth, LdapSearch::kPasswordWidth);
}

void LdapChunk::setSearch(const LdapSearch& search) { search.toStream(&bytes_[SEARCH]); }
