/*
 * Walks over directory servers, searching each with the same account and following the URLs they
 * return. runWalk takes a URL from the to-do list, notes it as searched, connects, binds and
 * searches, and the search may add further URLs to the same list. The walk ends when the list is
 * empty or, if the phase asks for it, after the first server with an entry.
 */
#include "dirgate/daemon/ServerWalk.h"

#include "dirgate/DirgateLog.h"

namespace {

// The list must not be empty, which runWalk's loop condition ensures. With a and b queued,
// last-in-first-out takes b and then what b added, before a.
std::string takeNext(ServerWalk& walk, PopOrder order) {
  std::optional<std::string> url =
      order == PopOrder::LastInFirstOut ? listPopLast(walk.todo) : listPopFirst(walk.todo);
  return *url;
}

std::optional<WalkServer> splitUrl(const std::string& url) {
  std::optional<std::string> baseDn = urlBaseDn(url);
  if (!baseDn) return std::nullopt;
  std::optional<std::string> address = urlServer(url);
  if (!address) return std::nullopt;
  return WalkServer{url, *address, *baseDn};
}

Session connectAsSearchAccount(const WalkPhase& phase, const SearchAccount& account,
                               ServerWalk& walk, const WalkServer& server) {
  Session session = openSession(server.address);
  if (!session) return nullptr;
  session = bindSession(std::move(session), account.dn, account.password);
  if (!session) {
    if (phase.downListAddLine) logDebug(phase.downListAddLine, server.address.c_str());
    // The address is recorded without its DN, so other URLs on the same server can be skipped too.
    // Only a failed bind leads here, not a failed handle.
    downListAdd(*walk.downList, server.address);
  }
  return session;
}

// Searches one server; returns its number of entries.
int searchServer(const WalkPhase& phase, LDAP* ld, ServerWalk& walk, const WalkServer& server,
                 const WalkVisitor& visit) {
  // A base set by the phase overrides the DN in the URL.
  const std::string& base = phase.base ? *phase.base : server.baseDn;
  logDebug("    Searching for '%s' in '%s'.", phase.filter.c_str(), base.c_str());
  SearchOutcome outcome = searchSession(ld, base, phase.scope, phase.filter, phase.attributes);
  logDebug(phase.resultCodeLine, outcome.code);
  const ReferralSource source{ld, outcome.result.get(), isSecureUrl(server.url)};
  queueReferrals(source, outcome.code, walk.todo, walk.searched);
  queueReferences(source, walk.todo, walk.searched);
  // Called even when the search brought no result, so the visitor must accept null. The result is
  // freed when this function returns.
  visit(ld, outcome.result.get(), server);
  int entries = outcome.result ? ldap_count_entries(ld, outcome.result.get()) : 0;
  // The library reports an error as -1, which must not lower the caller's total.
  return entries > 0 ? entries : 0;
}

}  // namespace

ServerWalk startWalk(const std::string& uriValue, const std::string& dn, StringList& downList) {
  // The walk keeps only a pointer, so the down list has to outlive it.
  return ServerWalk{buildServerList(uriValue, dn), StringList(), &downList};
}

int runWalk(const WalkPhase& phase, const SearchAccount& account, ServerWalk& walk,
            const WalkVisitor& visit) {
  int total = 0;
  // The total is tested between servers: if the first yields 0 entries and the second 2, both
  // entries are visited, 2 is returned and a third server is not contacted.
  while (!walk.todo.empty() && !(phase.stopAtFirstEntry && total > 0)) {
    const std::string url = takeNext(walk, phase.order);
    logDebug(phase.nextServerLine, url.c_str());
    // Noted before anything can fail, so a server that refers back to this URL does not queue it
    // again and the walk cannot circle.
    listAppend(walk.searched, url);
    std::optional<WalkServer> server = splitUrl(url);
    if (!server) continue;
    if (phase.consultDownList && listContains(*walk.downList, server->address)) {
      logDebug("Skipping down server");
      continue;
    }
    // Closed at the end of each round, so the walk holds one connection at a time.
    Session session = connectAsSearchAccount(phase, account, walk, *server);
    if (!session) continue;
    total += searchServer(phase, session.get(), walk, *server, visit);
  }
  return total;
}
