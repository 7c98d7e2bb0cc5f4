/*
 * Decides logins by searching LDAP servers and comparing group DNs. A server search fills a
 * WalkPhase, starts a ServerWalk from the request's context and gives runWalk a callback that
 * copies DNs and values out of each result. doBasicAuth has to come first, because its AuthResult
 * supplies the DN and server address for doAttributeAuth and the user groups for doGroupAuth. The
 * group check looks up the appliance, then the target, and then grows both group lists through
 * expandGroup until findIntersection accepts a shared group.
 */
#include "dirgate/daemon/DirectoryChecks.h"

#include "dirgate/DirgateLog.h"
#include "dirgate/DirgateProtocol.h"
#include "dirgate/LdapFilter.h"

namespace {

const char* sideWord(GroupSide side) { return side == GroupSide::User ? "user" : "target"; }
const char* sideTitle(GroupSide side) { return side == GroupSide::User ? "User" : "Target"; }

// Limits a directory value to what a reply may hold; a shorter value comes back whole.
std::string cut(const std::string& value) { return value.substr(0, kReplyValueMax); }

// The returned pointer refers into `result`, so it must not be used after that result is freed.
// Null when there is no entry.
LDAPMessage* lastEntry(LDAP* ld, LDAPMessage* result) {
  LDAPMessage* last = nullptr;
  forEachEntry(ld, result, [&last](LDAPMessage* e) { last = e; });
  return last;
}

// A search without a result counts as zero entries, so callers can log the count before looking at
// the result.
int entryCount(LDAP* ld, LDAPMessage* result) {
  return result ? ldap_count_entries(ld, result) : 0;
}

// Keeps a growing group list free of repeats, which is what lets the expansion of nested groups
// come to an end.
void appendNew(StringList& list, const std::string& dn) {
  if (!listContains(list, dn)) listAppend(list, dn);
}

// The first value of the special attribute, when the entry has one.
bool readSpecialAttribute(LDAP* ld, LDAPMessage* entry, const std::string& roAttr,
                          std::string& value) {
  StringList values = entryValues(ld, entry, roAttr.c_str());
  // `value` stays untouched when the attribute is absent, so the caller must go by the return
  // value and not by the string.
  if (values.empty()) return false;
  logDebug("got attribute");
  logDebug("got ro attribute:%s", values[0].c_str());
  value = cut(values[0]);
  return true;
}

// --- basic check -------------------------------------------------------------

bool verifyUserPassword(const AuthResult& user, const std::string& password) {
  logDebug("Verify user password ...");
  // The password is tried on a session of its own, at the address where the entry was found. The
  // search session keeps the search account's identity, and the DN is not tried on other servers
  // of the request.
  Session session = openSession(user.serverAddress);
  if (!session) return false;
  int rc = bindAs(session.get(), user.userDn, password);
  logDebug("Bind result code : %i", rc);
  if (rc != LDAP_SUCCESS) logDebug("ERROR: Bind failed! : %i", rc);
  return rc == LDAP_SUCCESS;
}

// Finds the user's entry with the search account and records where it was found, since the
// password check must go to that same server. If a server returns several entries, the last one is
// taken.
std::optional<AuthResult> findUser(const std::string& filter, const std::string& mode,
                                   CheckContext& ctx) {
  WalkPhase phase;
  // The server listed last is asked first. With "A, B" and a name known to both, the entry on B is
  // used, and a password that is valid just on A then fails.
  phase.order = PopOrder::LastInFirstOut;
  phase.filter = filter;
  ServerWalk walk = startWalk(ctx.uriValue, ctx.base, ctx.downList);
  std::optional<AuthResult> found;
  runWalk(phase, ctx.account, walk, [&](LDAP* ld, LDAPMessage* result, const WalkServer& server) {
    logDebug("      Entries : %i", entryCount(ld, result));
    forEachEntry(ld, result,
                 [ld](LDAPMessage* e) { logDebug("User DN : %s", entryDn(ld, e).c_str()); });
    LDAPMessage* entry = lastEntry(ld, result);
    if (!entry) return;
    AuthResult user;
    user.userDn = entryDn(ld, entry);
    user.serverAddress = server.address;
    user.serverBaseDn = server.baseDn;
    // Collecting groups starts further searches on the request's servers, so it is done for group
    // logins alone. It has to happen inside the callback, while `ld` and `entry` are still at
    // hand.
    if (mode == kModeGroup) {
      logDebug("User Groups : (GROUP MODE ONLY)");
      user.userGroups = collectGroups(GroupSide::User, ld, entry, user.userDn, server.baseDn, ctx);
    }
    found = std::move(user);
  });
  return found;
}

// --- group check -------------------------------------------------------------

struct FoundEntry {
  std::string dn;
  // Stays empty for an appliance; filled for a target computer.
  StringList groups;
};

// The appliance or target search: the last entry of the first server with
// one; for the target its groups are collected as well.
std::optional<FoundEntry> findById(const std::string& filter, const char* resultLine,
                                   bool collectTargetGroups, CheckContext& ctx) {
  WalkPhase phase;
  phase.filter = filter;
  phase.resultCodeLine = resultLine;
  ServerWalk walk = startWalk(ctx.uriValue, ctx.base, ctx.downList);
  std::optional<FoundEntry> found;
  runWalk(phase, ctx.account, walk, [&](LDAP* ld, LDAPMessage* result, const WalkServer& server) {
    logDebug("      Entries : %i", entryCount(ld, result));
    forEachEntry(ld, result, [&](LDAPMessage* e) {
      FoundEntry entry{entryDn(ld, e), StringList()};
      logDebug("        %s", entry.dn.c_str());
      // Runs for each entry of the result, although the assignment below keeps just the last one.
      // A filter that matches three computers therefore costs three group collections.
      if (collectTargetGroups) {
        logDebug("Getting local group membership for target computer.");
        entry.groups = collectGroups(GroupSide::Target, ld, e, entry.dn, server.baseDn, ctx);
      }
      found = std::move(entry);
    });
  });
  return found;
}

// Marks the entry at index `marked` with a star. An index equal to the list's size marks nothing,
// which suits lists that are not being expanded.
void logGroupList(const char* title, const StringList& groups, size_t marked) {
  logDebug("%s", title);
  for (size_t i = 0; i < groups.size(); ++i)
    logDebug(i == marked ? "   %s *" : "   %s", groups[i].c_str());
}

// Expands the groups of `side` one after the other (the list grows as it
// is walked) until a shared group under the appliance turns up.
std::optional<std::string> expandUntilIntersection(GroupSide side, StringList& groups,
                                                   const StringList& others,
                                                   const std::string& applianceDn,
                                                   CheckContext& ctx) {
  const bool target = side == GroupSide::Target;
  // The size is read again in each round, so groups added on the way are expanded too. Cycles end
  // because expandGroup adds no DN twice: from {A}, with A and B in each other, round 0 adds B,
  // round 1 finds A already there, and i = 2 stops the loop.
  for (size_t i = 0; i < groups.size(); ++i) {
    logDebug(" Expanding %s group : %s", sideWord(side), groups[i].c_str());
    // groups[i] is passed by reference into the list being expanded. That works because
    // expandGroup fills a copy, and the list is replaced after the call has returned. If the group
    // is not found, the list stays as it was and the loop goes on to the next one.
    std::optional<StringList> expanded = expandGroup(groups, groups[i], ctx);
    if (expanded) groups = std::move(*expanded);
    logGroupList(target ? " New Target Group List" : " New User Group List", groups, i);
    logDebug(" Searching for intersections");
    // findIntersection expects the target's list first, whichever side is growing. The order
    // matters when several groups qualify, as the first match in target order is returned.
    std::optional<std::string> shared = target ? findIntersection(applianceDn, groups, others)
                                               : findIntersection(applianceDn, others, groups);
    if (shared) {
      logDebug("--- found %s group intersection ---", sideWord(side));
      return shared;
    }
    logDebug(" No new intersections so continue");
  }
  return std::nullopt;
}

// Tries the cheapest comparison first: the lists as collected, then with the target's groups
// expanded, then with the user's. Both lists are taken by value because the expansion changes
// them, and the caller's lists must stay as they were.
std::optional<std::string> findSharedGroup(const std::string& applianceDn, StringList targetGroups,
                                           StringList userGroups, CheckContext& ctx) {
  logGroupList("Initial User Groups:", userGroups, userGroups.size());
  logGroupList("Initial Target Groups:", targetGroups, targetGroups.size());
  logDebug("Searching for level one intersections:");
  std::optional<std::string> shared = findIntersection(applianceDn, targetGroups, userGroups);
  if (shared) {
    logDebug("--- found level one intersection ---");
    return shared;
  }
  logDebug("No level one intersections.");
  logDebug("Expanding target groups...");
  shared = expandUntilIntersection(GroupSide::Target, targetGroups, userGroups, applianceDn, ctx);
  if (shared) return shared;
  logDebug("No target group intersections.");
  logDebug("Expanding user groups.");
  // targetGroups now holds the nested groups found above, so each newly found user group is
  // compared with the target's full set and not just its direct groups.
  shared = expandUntilIntersection(GroupSide::User, userGroups, targetGroups, applianceDn, ctx);
  if (shared) return shared;
  logDebug("--- no user group intersections ---");
  logDebug("--- no intersections found - ACCESS DENIED ---");
  return std::nullopt;
}

// The special attribute of the shared group, from the first server that
// has the group's entry. Returns whether a value was copied.
bool readGroupAttribute(const std::string& groupDn, const std::string& roAttr, std::string& value,
                        CheckContext& ctx) {
  logDebug("Bind Count : %i", openConnectionCount());
  logDebug("get special attribute : %s", groupDn.c_str());
  logDebug("special attr:%s", roAttr.c_str());
  WalkPhase phase;
  phase.nextServerLine = "\tNext Reference : %s";
  // This walk does not consult the down list, unlike the other walks here, which leave the setting
  // at its default.
  phase.consultDownList = false;
  // Base scope reads the group's own entry and nothing below it. The filter accepts any entry, as
  // the DN already picks the right one.
  phase.scope = LDAP_SCOPE_BASE;
  phase.filter = "objectclass=*";
  phase.resultCodeLine = "      Result Code : %i";
  ServerWalk walk = startWalk(ctx.uriValue, groupDn, ctx.downList);
  bool copied = false;
  runWalk(phase, ctx.account, walk, [&](LDAP* ld, LDAPMessage* result, const WalkServer&) {
    logDebug("\tEntries :");
    forEachEntry(ld, result, [&](LDAPMessage* e) {
      logDebug("got entry");
      // The read stands before `|| copied` so that it runs for each entry; the other way round, a
      // first success would skip the rest. An entry without the attribute does not undo an earlier
      // success.
      copied = readSpecialAttribute(ld, e, roAttr, value) || copied;
    });
  });
  logDebug("returning");
  return copied;
}

// The whole request's servers, every one of them, for "member=" searches.
void forEveryMemberOf(const std::string& dn, const char* nextServerLine, CheckContext& ctx,
                      const std::function<void(const std::string&)>& take) {
  WalkPhase phase;
  phase.nextServerLine = nextServerLine;
  // A hit on one server must not end the walk, since groups on other servers may list the same
  // member.
  phase.stopAtFirstEntry = false;
  phase.filter = memberFilter(dn);
  ServerWalk walk = startWalk(ctx.uriValue, ctx.base, ctx.downList);
  runWalk(phase, ctx.account, walk, [&](LDAP* ld, LDAPMessage* result, const WalkServer&) {
    logDebug("      Entries : %i", entryCount(ld, result));
    forEachEntry(ld, result, [&](LDAPMessage* e) { take(entryDn(ld, e)); });
  });
}

}  // namespace

std::optional<AuthResult> doBasicAuth(const std::string& userName, const std::string& password,
                                      const std::string& mode, const std::string& uidMask,
                                      CheckContext& ctx) {
  logDebug("============= BASIC AUTH STARTING ==============");
  logDebug("Testing the password for emptiness.");
  std::optional<AuthResult> user;
  // Must come before any bind: LDAP servers may answer a simple bind with a DN and an empty
  // password with success, without having checked who is asking.
  if (password.empty()) {
    logDebug("Empty password so access denied!");
  } else {
    logDebug("User DN : ");
    const std::string filter = buildUserFilter(uidMask, userName);
    logDebug("  Filter : %s", filter.c_str());
    user = findUser(filter, mode, ctx);
    if (!user) logDebug("ERROR: User not found!");
    // A wrong password drops the user that was found, so the caller sees the same empty result as
    // for an unknown name.
    if (user && !verifyUserPassword(*user, password)) user.reset();
  }
  logDebug(user ? "============= BASIC AUTH FINISHED (PASSED) =============="
                : "============= BASIC AUTH FINISHED (FAILED) ==============");
  return user;
}

int doAttributeAuth(const std::string& userDn, const SearchAccount& account,
                    const std::string& attrMask, const std::string& roAttr, std::string& value,
                    const std::string& serverAddress) {
  logDebug("=============== STARTING ATTRIBUTE MODE ==============");
  // Stays in force unless an entry is found, so a failed connection, bind or search ends in denial
  // without a branch of its own.
  int code = DIRGATE_ACCESS_DENIED;
  Session session = openSession(serverAddress);
  if (session) session = bindSession(std::move(session), account.dn, account.password);
  if (session) {
    const std::string filter = buildPlainFilter(attrMask);
    logDebug("attr filter:%s", filter.c_str());
    // Base scope on the user's DN turns the search into a yes or no question: the entry comes back
    // if it matches the filter, and otherwise the result has no entries.
    SearchOutcome outcome = searchSession(session.get(), userDn, LDAP_SCOPE_BASE, filter);
    logDebug("arc:%i", outcome.code);
    logDebug("arc:%i", outcome.code);
    // `entry` points into outcome.result, so `outcome` has to live until the attribute has been
    // read.
    LDAPMessage* entry =
        outcome.result ? ldap_first_entry(session.get(), outcome.result.get()) : nullptr;
    if (outcome.result) logDebug("ares is not null");
    if (outcome.result && !entry) logDebug("Error: invalid user");
    if (entry) {
      logDebug("got entry");
      code = readSpecialAttribute(session.get(), entry, roAttr, value) ? DIRGATE_ACCEPTED_SPECIAL
                                                                       : DIRGATE_ACCEPTED;
    }
  }
  logDebug("=============== ENDING ATTRIBUTE MODE ==============");
  return code;
}

int doGroupAuth(const std::string& targetId, const std::string& applianceId,
                const StringList& userGroups, const std::string& applianceMask,
                const std::string& targetMask, const std::string& roAttr, std::string& value,
                CheckContext& ctx) {
  logDebug("Appliance Unit DN :");
  // The appliance is looked up before the target, so a request with both IDs unknown is answered
  // with the code for an invalid appliance.
  const std::string applianceFilter = buildIdFilter(applianceMask, applianceId);
  logDebug("  Filter : %s", applianceFilter.c_str());
  std::optional<FoundEntry> appliance =
      findById(applianceFilter, "      Result code : %i", false, ctx);
  if (!appliance) {
    logDebug("ERROR: Appliance ID not found.");
    return DIRGATE_INVALID_APPLIANCE;
  }
  logDebug("  Appliance Unit DN : %s", appliance->dn.c_str());

  logDebug("Target Computer DN : ");
  const std::string targetFilter = buildIdFilter(targetMask, targetId);
  logDebug("  Filter : %s", targetFilter.c_str());
  std::optional<FoundEntry> target = findById(targetFilter, "      Result Code : %i", true, ctx);
  logDebug("test1");
  if (!target) {
    logDebug("ERROR: Target computer not found!");
    return DIRGATE_INVALID_TARGET;
  }
  logDebug("Target Computer DN : %s", target->dn.c_str());
  // With either list empty no group can be shared, and expanding an empty list adds nothing.
  // Leaving here gives the same answer as the full comparison without its searches.
  if (target->groups.empty() || userGroups.empty()) return DIRGATE_ACCESS_DENIED;

  std::optional<std::string> shared =
      findSharedGroup(appliance->dn, target->groups, userGroups, ctx);
  if (!shared) return DIRGATE_ACCESS_DENIED;
  // Access is already granted at this point. The read just decides whether the reply carries a
  // value, so a group without the attribute still gives DIRGATE_ACCEPTED.
  return readGroupAttribute(*shared, roAttr, value, ctx) ? DIRGATE_ACCEPTED_SPECIAL
                                                         : DIRGATE_ACCEPTED;
}

// Gathers direct groups from three sources, as each can miss some: the entry's own memberOf, its
// primary group, and the groups that name the entry as a member. Nested groups are left to
// expandGroup.
StringList collectGroups(GroupSide side, LDAP* ld, LDAPMessage* entry, const std::string& entryDn,
                         const std::string& serverBaseDn, CheckContext& ctx) {
  StringList groups;
  logDebug("  Local %s Groups : ", sideTitle(side));
  for (const std::string& dn : entryValues(ld, entry, "memberOf")) {
    logDebug("    %s", dn.c_str());
    listAppend(groups, dn);
  }
  if (groups.empty()) logDebug("    No local %s groups.", sideWord(side));

  logDebug("  Primary Group : ");
  // Directories with this attribute leave the primary group out of memberOf, so it needs a lookup
  // of its own. The entry holds just a number, which primaryGroupDn turns into a DN.
  StringList primaryIds = entryValues(ld, entry, "primaryGroupID");
  if (!primaryIds.empty()) {
    logDebug("    Primary Group ID : %s", primaryIds.back().c_str());
    std::optional<std::string> primary =
        primaryGroupDn(ld, primaryIds.back(), ctx.account, serverBaseDn);
    logDebug("    Primary Group DN : %s", primary ? primary->c_str() : "");
    if (primary) listAppend(groups, *primary);
  }

  logDebug("  Global Groups :");
  forEveryMemberOf(entryDn, "   Next Server : %s", ctx, [&](const std::string& dn) {
    // A group often shows up both in memberOf and in this search, and the second sighting is
    // logged but not added.
    const bool known = listContains(groups, dn);
    logDebug(known ? "\t\t%s -> already in %sgroups" : "\t\t%s -> adding to %sgroups", dn.c_str(),
             sideWord(side));
    if (!known) listAppend(groups, dn);
  });

  logDebug("%s Groups : %zu", sideTitle(side), groups.size());
  for (const std::string& dn : groups) logDebug("  -> %s", dn.c_str());
  if (side == GroupSide::Target) logDebug("returning");
  return groups;
}

// Searches all groups under `base` and compares their tokens with `id` here, as strings, instead
// of putting the number into the filter. The first match wins; a failed bind and an unknown id
// both give nothing.
std::optional<std::string> primaryGroupDn(LDAP* ld, const std::string& id,
                                          const SearchAccount& account, const std::string& base) {
  if (bindAs(ld, account.dn, account.password) != LDAP_SUCCESS) return std::nullopt;
  // libldap expects the attribute list to end with a null pointer.
  static const char* const kTokenOnly[] = {"primaryGroupToken", nullptr};
  const std::string filter = "objectclass=group";
  logDebug("    Searching for '%s' in '%s'.", filter.c_str(), base.c_str());
  SearchOutcome outcome = searchSession(ld, base, LDAP_SCOPE_SUBTREE, filter, kTokenOnly);
  logDebug("      Search result code : %i", outcome.code);
  std::optional<std::string> found;
  forEachEntry(ld, outcome.result.get(), [&](LDAPMessage* e) {
    StringList tokens = entryValues(ld, e, "primaryGroupToken");
    if (!found && !tokens.empty() && tokens[0] == id) found = entryDn(ld, e);
  });
  return found;
}

std::optional<StringList> expandGroup(const StringList& groups, const std::string& groupDn,
                                      CheckContext& ctx) {
  // Work on a copy leaves the caller's list unchanged when the group turns out to be missing.
  StringList expanded = groups;
  WalkPhase parents;
  parents.order = PopOrder::LastInFirstOut;
  parents.downListAddLine = "Adding %s to downlist.";
  // The group's DN is set on the phase, while startWalk below still receives the request's own
  // base.
  parents.base = groupDn;
  parents.filter = "(objectclass=*)";
  ServerWalk walk = startWalk(ctx.uriValue, ctx.base, ctx.downList);
  int found =
      runWalk(parents, ctx.account, walk, [&](LDAP* ld, LDAPMessage* result, const WalkServer&) {
        forEachEntry(ld, result, [&](LDAPMessage* e) {
          logDebug("      Found entry.");
          StringList parentGroups = entryValues(ld, e, "memberOf");
          if (!parentGroups.empty()) logDebug("      parentgroups is not null");
          for (size_t i = 0; i < parentGroups.size(); ++i) {
            logDebug("   appending %zu with %s", i, parentGroups[i].c_str());
            appendNew(expanded, parentGroups[i]);
          }
          logDebug("      Done");
        });
      });
  // No server returned the group's entry, so the copy is dropped and the member search is not
  // started.
  if (found == 0) {
    logDebug("Error: invalid query - group not found");
    return std::nullopt;
  }
  forEveryMemberOf(groupDn, "  Next Server : %s", ctx, [&](const std::string& dn) {
    logDebug("   appending with %s", dn.c_str());
    appendNew(expanded, dn);
    logDebug("      Done");
  });
  return expanded;
}

namespace {

// Splits a DN into its parts with the attribute types kept: "cn=Ops,dc=x" gives {"cn=Ops",
// "dc=x"}. The library allocates the array, so the parts are copied before it is freed. For a DN
// it cannot parse it returns null, and the list stays empty.
StringList explodeDn(const std::string& dn) {
  StringList components;
  char** parts = ldap_explode_dn(dn.c_str(), 0);
  for (char** p = parts; p && *p; ++p) components.push_back(*p);
  ldap_value_free(parts);
  return components;
}

// True when the last components of `group` are exactly those of `appliance`.
bool liesUnder(const StringList& appliance, const std::string& group) {
  const StringList components = explodeDn(group);
  logDebug("exploded intersection dn");
  logDebug("intersection dn comps:%zu", components.size());
  // Also keeps `g` from running below zero in the loop, which takes one step for each appliance
  // component.
  if (components.size() < appliance.size()) return false;
  size_t g = components.size();
  // Compares from the root end. For appliance "cn=SW7,ou=Switches,dc=x" and group
  // "cn=Ops,cn=SW7,ou=Switches,dc=x" the pairs (a, g) are (2, 3), (1, 2) and (0, 1); all agree,
  // and "cn=Ops" at index 0 is not looked at.
  for (size_t a = appliance.size(); a-- > 0;) {
    --g;
    logDebug("examine:%zu:%s:%zu:%s", a, appliance[a].c_str(), g, components[g].c_str());
    if (appliance[a] != components[g]) return false;
  }
  return true;
}

}  // namespace

// Both the match between the lists and the match of DN components are exact, so a difference in
// letter case is a difference. The user's list is searched in full for each target group, which
// makes the order of the target's list decide between several valid groups.
std::optional<std::string> findIntersection(const std::string& applianceDn,
                                            const StringList& targetGroups,
                                            const StringList& userGroups) {
  logDebug("   Comparing lists ...");
  const StringList appliance = explodeDn(applianceDn);
  for (size_t t = 0; t < targetGroups.size(); ++t) {
    logDebug("    Target Group:%zu:%s", t, targetGroups[t].c_str());
    for (size_t u = 0; u < userGroups.size(); ++u) {
      logDebug("      User Group:%zu:%s", u, userGroups[u].c_str());
      if (targetGroups[t] != userGroups[u]) continue;
      logDebug("intersection found - testing heirarchy");
      // A shared group elsewhere in the directory does not end the search; a later pair may still
      // lie under the appliance.
      if (liesUnder(appliance, userGroups[u])) {
        logDebug("good match:%s", userGroups[u].c_str());
        return userGroups[u];
      }
    }
  }
  logDebug("   No valid intersection found.");
  return std::nullopt;
}
