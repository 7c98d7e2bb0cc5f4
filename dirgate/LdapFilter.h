// Search filters built from the masks of a request. A mask holds up to 15
// patterns separated by "#"; each pattern becomes one "(...)" term of an
// "(&...)" filter. In a pattern "%N" is a place-holder (see buildUserFilter
// and buildIdFilter). Values from outside are escaped (RFC 4515) before they
// enter a filter, so a name can never widen one.
#pragma once

#include <string>

// Patterns used from one mask; later ones are ignored.
constexpr size_t kMaxMaskPatterns = 15;
// Parts used from a user name split at "@!%&*()".
constexpr size_t kMaxUserNameParts = 18;

// "%N" inserts part N (from 1) of the user name split at any of "@!%&*()";
// nothing when there is no such part. uid=%1#o=%2 with jdoe&sales gives
// (&(uid=jdoe)(o=sales)).
std::string buildUserFilter(const std::string& uidMask, const std::string& userName);

// Every place-holder inserts the whole id. objectClass=computer#cn=%1 with
// SW7 gives (&(objectClass=computer)(cn=SW7)).
std::string buildIdFilter(const std::string& mask, const std::string& id);

// The mask's patterns as they are, without substitution.
std::string buildPlainFilter(const std::string& attrMask);

// `value` with the filter's special characters (*, (, ), \ and NUL) written
// as \XX escapes, so it can only match itself.
std::string escapeFilterValue(const std::string& value);

// "member=" and the escaped DN: the groups that list `dn` as a member.
std::string memberFilter(const std::string& dn);
