// A walk over directory servers: URLs are taken off a to-do list (last-in-
// first-out or first-in-first-out), each server is bound with the search
// account and searched, and the referrals and search references it returns
// join the to-do list unless already searched or queued. Servers whose
// search-account bind fails go on the request's down list.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "dirgate/StringList.h"
#include "dirgate/daemon/LdapAccess.h"

enum class PopOrder { LastInFirstOut, FirstInFirstOut };

// What one phase of a check searches for and when it stops.
struct WalkPhase {
  const char* nextServerLine = "  Next Server : %s";
  PopOrder order = PopOrder::FirstInFirstOut;
  bool stopAtFirstEntry = true;           // else every server is searched
  bool consultDownList = true;            // skip servers on the down list
  const char* downListAddLine = nullptr;  // logged with the server when it goes down
  std::optional<std::string> base;        // search base; the URL's DN when absent
  int scope = LDAP_SCOPE_SUBTREE;
  std::string filter;
  const char* const* attributes = nullptr;  // null: all attributes
  const char* resultCodeLine = "      Result code : %i";
};

// The account every walk binds with.
struct SearchAccount {
  std::string dn;
  std::string password;
};

// One walk's lists. The down list belongs to the request and is shared by
// all its walks.
struct ServerWalk {
  StringList todo;
  StringList searched;
  StringList* downList;
};

// The server a result came from.
struct WalkServer {
  std::string url;
  std::string address;  // scheme://host:port
  std::string baseDn;   // the URL's DN part
};

// Receives each search's result (null when the search brought none) while
// the server's connection is still open.
using WalkVisitor = std::function<void(LDAP* ld, LDAPMessage* result, const WalkServer& server)>;

// A walk over `uriValue`'s servers, each joined with `dn`.
ServerWalk startWalk(const std::string& uriValue, const std::string& dn, StringList& downList);

// Runs the walk until its to-do list is empty or the phase's stop rule is
// met. Returns the number of entries seen in all.
int runWalk(const WalkPhase& phase, const SearchAccount& account, ServerWalk& walk,
            const WalkVisitor& visit);
