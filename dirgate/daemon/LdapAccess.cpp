/*
 * Wraps the LDAP C library so that its handles, results and strings are released by owning types
 * or copied into C++ values before they are freed. A caller opens a session, binds it, searches,
 * and then passes the result to queueReferrals and queueReferences, which put newly learned URLs
 * on the walk's to-do list. The number of open sessions is kept by openSession and closeSession,
 * which have to stay paired.
 */
#include "dirgate/daemon/LdapAccess.h"

#include <strings.h>
#include <sys/time.h>

#include <cstring>

#include "dirgate/DirgateLog.h"

namespace {

constexpr timeval kConnectTimeout = {2, 5};
constexpr timeval kOperationTimeout = {kSearchSeconds, 0};

struct UrlFree {
  void operator()(LDAPURLDesc* d) const { ldap_free_urldesc(d); }
};
using ParsedUrl = std::unique_ptr<LDAPURLDesc, UrlFree>;

// The parser allocates the description, and the returned pointer frees it. Null means the URL was
// rejected.
ParsedUrl parseUrl(const std::string& url) {
  LDAPURLDesc* desc = nullptr;
  if (ldap_url_parse(url.c_str(), &desc) != LDAP_URL_SUCCESS) return nullptr;
  return ParsedUrl(desc);
}

void applySessionOptions(LDAP* ld) {
  int version = LDAP_VERSION3;
  int timeLimit = kSearchSeconds;
  ldap_set_option(ld, LDAP_OPT_PROTOCOL_VERSION, &version);
  // The library would otherwise follow referrals by itself, past the to-do list and so past the
  // duplicate and ldaps rules of queueUrl.
  ldap_set_option(ld, LDAP_OPT_REFERRALS, LDAP_OPT_OFF);
  ldap_set_option(ld, LDAP_OPT_NETWORK_TIMEOUT, &kConnectTimeout);
  ldap_set_option(ld, LDAP_OPT_TIMELIMIT, &timeLimit);
  // Bounds the wait for a bind's answer as a search's is bounded.
  ldap_set_option(ld, LDAP_OPT_TIMEOUT, &kOperationTimeout);
}

// The three-way rule for a URL learned from a server.
void queueUrl(const std::string& url, bool secureOrigin, StringList& todo,
              const StringList& searched) {
  if (listContains(searched, url)) {
    logDebug("        [=] %s", url.c_str());
  } else if (listContains(todo, url)) {
    logDebug("        [-] %s", url.c_str());
  } else if (secureOrigin && !isSecureUrl(url)) {
    logDebug("        [!] %s (not ldaps, not followed)", url.c_str());
  } else {
    logDebug("        [+] %s", url.c_str());
    listAppend(todo, url);
  }
}

// A null array, which the library gives when there are no URLs, counts as 0.
size_t countUrls(char** urls) {
  size_t n = 0;
  while (urls && urls[n]) ++n;
  return n;
}

}  // namespace

Session openSession(const std::string& serverAddress) {
  logDebug("    Connecting to %s.", serverAddress.c_str());
  LDAP* ld = nullptr;
  // This only creates the handle. The network connection is made by the first operation, so an
  // unreachable server shows up as a failed bind and not here.
  int rc = ldap_initialize(&ld, serverAddress.c_str());
  if (rc != LDAP_SUCCESS || !ld) {
    logDebug("Could not create LDAP session handle (%d): %s\n", rc, ldap_err2string(rc));
    return nullptr;
  }
  applySessionOptions(ld);
  // Counted after the last early return, so a failed open leaves the number unchanged.
  addOpenConnections(1);
  return Session(ld);
}

void closeSession(LDAP* ld) {
  if (!ld) return;
  // Unbinding also frees the handle, so `ld` must not be used afterwards.
  ldap_unbind(ld);
  addOpenConnections(-1);
}

int bindAs(LDAP* ld, const std::string& dn, const std::string& password) {
  logDebug("    Binding as '%s'.", dn.c_str());
  return ldap_bind_s(ld, dn.c_str(), password.c_str(), LDAP_AUTH_SIMPLE);
}

// Takes ownership of the session. On failure it is not handed back, and destroying the parameter
// closes it through SessionCloser.
Session bindSession(Session session, const std::string& dn, const std::string& password) {
  int rc = bindAs(session.get(), dn, password);
  if (rc != LDAP_SUCCESS) {
    logDebug("Error: Bind failed! : %i", rc);
    return nullptr;
  }
  return session;
}

SearchOutcome searchSession(LDAP* ld, const std::string& base, int scope, const std::string& filter,
                            const char* const* attributes) {
  // The library takes a non-const pointer, so it gets a copy of the shared constant.
  timeval timeout = kOperationTimeout;
  LDAPMessage* result = nullptr;
  SearchOutcome outcome;
  outcome.code = ldap_search_st(ld, base.c_str(), scope, filter.c_str(),
                                const_cast<char**>(attributes), 0, &timeout, &result);
  // Kept whatever the code is: a referral answer is not a success, yet its message holds the URLs
  // that queueReferrals reads.
  outcome.result.reset(result);
  return outcome;
}

// The entries belong to `result`, so `visit` must copy what it wants to keep beyond the result's
// life. Search references in the same result are passed over.
void forEachEntry(LDAP* ld, LDAPMessage* result,
                  const std::function<void(LDAPMessage* entry)>& visit) {
  for (LDAPMessage* e = result ? ldap_first_entry(ld, result) : nullptr; e;
       e = ldap_next_entry(ld, e))
    visit(e);
}

std::string entryDn(LDAP* ld, LDAPMessage* entry) {
  char* dn = ldap_get_dn(ld, entry);
  // Copied before the library's string is freed.
  std::string text = dn ? dn : "";
  ldap_memfree(dn);
  return text;
}

StringList entryValues(LDAP* ld, LDAPMessage* entry, const char* attribute) {
  StringList values;
  char** raw = ldap_get_values(ld, entry, attribute);
  if (!raw) return values;
  int count = ldap_count_values(raw);
  for (int i = 0; i < count; ++i) values.push_back(raw[i]);
  ldap_value_free(raw);
  return values;
}

std::optional<std::string> urlServer(const std::string& url) {
  ParsedUrl desc = parseUrl(url);
  if (!desc || !desc->lud_host || !*desc->lud_host) {
    logDebug("error parsing reference");
    return std::nullopt;
  }
  std::string host = desc->lud_host;
  // The parser strips the brackets, and without them the port could not be told from the address:
  // "::1" with port 389 becomes "[::1]:389".
  if (host.find(':') != std::string::npos) host = "[" + host + "]";  // IPv6 literal
  return std::string(desc->lud_scheme) + "://" + host + ":" + std::to_string(desc->lud_port);
}

std::optional<std::string> urlBaseDn(const std::string& url) {
  ParsedUrl desc = parseUrl(url);
  if (!desc) {
    logDebug("error parsing reference");
    return std::nullopt;
  }
  return std::string(desc->lud_dn ? desc->lud_dn : "");
}

std::string joinUrlBase(const std::string& url, const std::string& dn) { return url + "/" + dn; }

bool isPartitionReference(const std::string& url) {
  // rfind with position 0 matches at the start of the URL only, while the configuration names may
  // stand anywhere in it. Case counts in all of these comparisons.
  bool partition = url.rfind("ldap://DomainDnsZones", 0) == 0 ||
                   url.rfind("ldap://ForestDnsZones", 0) == 0 ||
                   url.find("CN=Schema,CN=Configuration") != std::string::npos ||
                   url.find("CN=Configuration") != std::string::npos;
  if (partition) logDebug("     Skipping %s", url.c_str());
  return partition;
}

bool isSecureUrl(const std::string& url) { return strncasecmp(url.c_str(), "ldaps://", 8) == 0; }

StringList buildServerList(const std::string& uriValue, const std::string& dn) {
  StringList todo;
  for (const std::string& server : splitTokens(uriValue, ", "))
    listAppend(todo, joinUrlBase(server, dn));
  return todo;
}

void queueReferrals(const ReferralSource& source, int code, StringList& todo,
                    const StringList& searched) {
  if (code != LDAP_REFERRAL || !source.result) {
    logDebug("      Referrals : 0");
    return;
  }
  logDebug("      Referrals : [+] Added to list [-] Already on list [=] Already searched");
  int errcode = 0;
  char** referrals = nullptr;
  // The final 0 leaves the message unfreed. The caller still owns it and reads references and
  // entries from it afterwards.
  ldap_parse_result(source.ld, source.result, &errcode, nullptr, nullptr, &referrals, nullptr, 0);
  const size_t n = countUrls(referrals);
  logDebug("      Referrals : %zu [+] Added to list [-] Already on list [=] Already searched", n);
  for (size_t i = 0; i < n; ++i) queueUrl(referrals[i], source.secureOrigin, todo, searched);
  ber_memvfree(reinterpret_cast<void**>(referrals));
}

void queueReferences(const ReferralSource& source, StringList& todo, const StringList& searched) {
  int count = source.result ? ldap_count_references(source.ld, source.result) : 0;
  if (count <= 0) {
    logDebug("      References : 0");
    return;
  }
  logDebug("      References : %i [+] Added to list [-] Already on list [=] Already searched",
           count);
  for (LDAPMessage* ref = ldap_first_reference(source.ld, source.result); ref;
       ref = ldap_next_reference(source.ld, ref)) {
    char** urls = nullptr;
    if (ldap_parse_reference(source.ld, ref, &urls, nullptr, 0) != LDAP_SUCCESS) {
      logDebug("ERROR: Failed parsing references!");
      // One unreadable reference is passed over, and the loop goes on with the next.
      continue;
    }
    const size_t n = countUrls(urls);
    // Partition references are sorted out before queueUrl, so they appear on neither list.
    for (size_t i = 0; i < n; ++i)
      if (!isPartitionReference(urls[i])) queueUrl(urls[i], source.secureOrigin, todo, searched);
    ber_memvfree(reinterpret_cast<void**>(urls));
  }
}
