/*
 * Gives typed access to a settings block that is stored only as its raw bytes. Getters build
 * LdapServer and LdapSearch objects from the bytes at a part's offset, and setters let those
 * objects write their stream form back in place, so no second copy can drift from the block. The
 * control character check walks a table of the block's text fields.
 */
#include "matrixapp/db/LdapChunk.h"

#include <algorithm>
#include <cassert>
#include <iterator>

namespace ldap_chunk {
namespace {

struct TextField {
  size_t offset;
  size_t width;
};

// The password follows the name directly: 179 + 120 = 299, which puts the base at 329 and the uid
// attribute at 409.
constexpr size_t kSearchPassword = LdapChunk::SEARCH + LdapSearch::kNameWidth;
constexpr TextField kTextFields[] = {
    {LdapChunk::PRIMARY_SERVER, LdapServer::kDomainNameWidth},
    {LdapChunk::SECONDARY_SERVER, LdapServer::kDomainNameWidth},
    {LdapChunk::SEARCH, LdapSearch::kNameWidth},
    {kSearchPassword, LdapSearch::kPasswordWidth},
    {kSearchPassword + LdapSearch::kPasswordWidth, LdapSearch::kBaseWidth},
    {kSearchPassword + LdapSearch::kPasswordWidth + LdapSearch::kBaseWidth, LdapSearch::kUidWidth},
};

bool holdsControlCharacter(const uint8_t* text, size_t width) {
  // A text that fills its field has no zero byte; find then returns the field's end and the whole
  // width is checked.
  const uint8_t* end = std::find(text, text + width, 0);
  return std::any_of(text, end, [](uint8_t c) { return c < 0x20 || c == 0x7F; });
}

}  // namespace
}  // namespace ldap_chunk

LdapChunk::LdapChunk(const uint8_t* bytes) { std::copy(bytes, bytes + kSize, bytes_.begin()); }

size_t LdapChunk::serverOffset(Server which) {
  return which == PRIMARY ? PRIMARY_SERVER : SECONDARY_SERVER;
}

size_t LdapChunk::dnsOffset(size_t index) {
  assert(index < kDnsServers);
  // Index 2 gives 167 + 8 = 175. Where assert is compiled out, a larger index falls back to the
  // last server.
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
  // The widths are passed in parameter order, which differs from the order of the fields in the
  // stream.
  return LdapSearch(&bytes_[SEARCH], LdapSearch::kNameWidth, LdapSearch::kBaseWidth,
                    LdapSearch::kUidWidth, LdapSearch::kPasswordWidth);
}

void LdapChunk::setSearch(const LdapSearch& search) { search.toStream(&bytes_[SEARCH]); }

bool LdapChunk::holdsControlCharacter() const {
  return std::any_of(std::begin(ldap_chunk::kTextFields), std::end(ldap_chunk::kTextFields),
                     [this](const ldap_chunk::TextField& field) {
                       return ldap_chunk::holdsControlCharacter(&bytes_[field.offset], field.width);
                     });
}
