// The checks that decide a directory login. The basic check finds the
// user's entry with the search account and binds as it with the user's
// password; after it, the attribute check (the entry must match a filter)
// or the group check (user and target computer share a group that lies
// under the appliance's entry, directly or through nested groups) may run.
// Codes are DirgateResult values.
#pragma once

#include <optional>
#include <string>

#include "dirgate/StringList.h"
#include "dirgate/daemon/ServerWalk.h"

// What every check of one request shares.
struct CheckContext {
  SearchAccount account;
  std::string base;      // the request's search base
  std::string uriValue;  // the request's server list
  StringList downList;   // servers whose search-account bind failed
};

// The user found by the basic check.
struct AuthResult {
  std::string userDn;
  StringList userGroups;      // GROUP mode only
  std::string serverAddress;  // where the entry was found
  std::string serverBaseDn;   // DN part of the URL it was found under
};

// Which side a group list belongs to; only the log's words differ.
enum class GroupSide { User, Target };

// Nothing when the check fails; an empty password fails without contacting
// any server.
std::optional<AuthResult> doBasicAuth(const std::string& userName, const std::string& password,
                                      const std::string& mode, const std::string& uidMask,
                                      CheckContext& ctx);

// Runs on the user's server only. 1 with `value` set to the special
// attribute's first value (at most 1023 bytes), 0 without one, 8 when the
// entry does not match or the server fails.
int doAttributeAuth(const std::string& userDn, const SearchAccount& account,
                    const std::string& attrMask, const std::string& roAttr, std::string& value,
                    const std::string& serverAddress);

// 0 or 1 (with `value`) for a shared group under the appliance, 6 for no
// appliance, 7 for no target computer, 8 otherwise.
// `userGroups` are those the basic check collected.
int doGroupAuth(const std::string& targetId, const std::string& applianceId,
                const StringList& userGroups, const std::string& applianceMask,
                const std::string& targetMask, const std::string& roAttr, std::string& value,
                CheckContext& ctx);

// The groups of an entry found on `ld`: its memberOf values, its primary
// group, and every group on every server that lists it as a member.
StringList collectGroups(GroupSide side, LDAP* ld, LDAPMessage* entry, const std::string& entryDn,
                         const std::string& serverBaseDn, CheckContext& ctx);

// The DN of the group under `base` whose primaryGroupToken is `id`.
std::optional<std::string> primaryGroupDn(LDAP* ld, const std::string& id,
                                          const SearchAccount& account, const std::string& base);

// `groups` extended by the parents of `groupDn` (its memberOf values) and
// the groups listing it as a member; nothing when the group is not found.
std::optional<StringList> expandGroup(const StringList& groups, const std::string& groupDn,
                                      CheckContext& ctx);

// The first group in both lists (exact string match) whose DN lies under
// the appliance's DN, component by component.
std::optional<std::string> findIntersection(const std::string& applianceDn,
                                            const StringList& targetGroups,
                                            const StringList& userGroups);
