// The daemon's layer over the LDAP client library: connections with fixed
// options and time-outs, simple binds, searches, server URLs, and the
// queueing of referrals and search references for a walk over servers.
// Everything works on data of one request only.
#pragma once

#include <ldap.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "dirgate/StringList.h"

void closeSession(LDAP* ld);

struct SessionCloser {
  void operator()(LDAP* ld) const { closeSession(ld); }
};
using Session = std::unique_ptr<LDAP, SessionCloser>;

struct ResultFree {
  void operator()(LDAPMessage* m) const { ldap_msgfree(m); }
};
using SearchResult = std::unique_ptr<LDAPMessage, ResultFree>;

// Seconds a search may take, on the server and waiting for it here; binds
// wait as long.
constexpr int kSearchSeconds = 5;

// A connection handle for a server address ("ldap://host:389") with
// protocol version 3, referral chasing off, a connect time-out of 2 s and
// a server time limit of 5 s; nothing when no handle can be made.
Session openSession(const std::string& serverAddress);

// Simple bind on an open connection; an empty DN and password bind
// anonymously. Logs the DN only; returns the library's result code.
int bindAs(LDAP* ld, const std::string& dn, const std::string& password);

// bindAs; the session back on success, nothing (the connection closed) on
// failure.
Session bindSession(Session session, const std::string& dn, const std::string& password);

struct SearchOutcome {
  int code = LDAP_OTHER;
  SearchResult result;  // null when the search brought no result at all
};

// A synchronous search that waits at most kSearchSeconds; `attributes` is
// a null-terminated list, or null for all attributes.
SearchOutcome searchSession(LDAP* ld, const std::string& base, int scope, const std::string& filter,
                            const char* const* attributes = nullptr);

// Calls `visit` for each entry of `result` (none when it is null).
void forEachEntry(LDAP* ld, LDAPMessage* result,
                  const std::function<void(LDAPMessage* entry)>& visit);

// The entry's DN ("" when it has none).
std::string entryDn(LDAP* ld, LDAPMessage* entry);
// Every value of `attribute` in the entry, in order.
StringList entryValues(LDAP* ld, LDAPMessage* entry, const char* attribute);

// "scheme://host:port" of an LDAP URL (the port filled in as 389 / 636
// when absent); nothing, logged "error parsing reference", for a URL the
// parser rejects or one without a host.
std::optional<std::string> urlServer(const std::string& url);
// The URL's DN part ("" when absent); nothing for a rejected URL.
std::optional<std::string> urlBaseDn(const std::string& url);
// url + "/" + dn.
std::string joinUrlBase(const std::string& url, const std::string& dn);
// True (and logged "Skipping") for the directory's partition references
// that lead to no users.
bool isPartitionReference(const std::string& url);
// True when the URL's scheme is "ldaps".
bool isSecureUrl(const std::string& url);

// The request's URI value split at commas and blanks, each server joined
// with `dn`: the to-do list of a walk.
StringList buildServerList(const std::string& uriValue, const std::string& dn);

// Where a walk's new URLs come from: the result of a search on a server
// reached over `secureOrigin` (ldaps). URLs learned over ldaps are followed
// only over ldaps, so credentials never leave a protected walk in the clear.
struct ReferralSource {
  LDAP* ld;
  LDAPMessage* result;  // may be null
  bool secureOrigin;
};

// Adds the referral URLs of a result with code 10 to `todo`, unless already
// searched or queued.
void queueReferrals(const ReferralSource& source, int code, StringList& todo,
                    const StringList& searched);
// Adds the URLs of the result's search references the same way; partition
// references are dropped.
void queueReferences(const ReferralSource& source, StringList& todo, const StringList& searched);
