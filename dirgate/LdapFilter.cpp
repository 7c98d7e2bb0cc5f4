/*
 * Turns a mask into an "(&...)" filter by splitting it at "#", filling the place-holders of each
 * pattern and joining the results. The user and id builders share this path and differ only in the
 * function that supplies the inserted text. That function must return escaped text, because
 * substitute copies it unchanged. Splitting comes before substitution, so a "#" in a name cannot
 * start another pattern.
 */
#include "dirgate/LdapFilter.h"

#include <cstdlib>
#include <functional>

#include "dirgate/DirgateLog.h"
#include "dirgate/StringList.h"

namespace {

using Insertion = std::function<std::string(long placeHolder)>;

StringList maskPatterns(const std::string& mask) {
  return splitTokens(mask, "#", kMaxMaskPatterns);
}

// Replaces each place-holder: the "%" and as many following characters as
// the decimal form of its number has (a minus sign counting as one).
std::string substitute(const std::string& pattern, const Insertion& insert) {
  std::string out;
  size_t i = 0;
  while (i < pattern.size()) {
    if (pattern[i] != '%') {
      out.push_back(pattern[i++]);
      continue;
    }
    // Without digits strtol gives 0, so "%x" is handled like "%0" and both characters are
    // replaced. For "%12" the number is 12 and three characters are consumed.
    long n = std::strtol(pattern.c_str() + i + 1, nullptr, 10);
    out += insert(n);
    size_t consumed = 1 + std::to_string(n).size();
    // A lone "%" at the end asks for two characters when one is left, so the step is limited to
    // the pattern's end.
    i = consumed > pattern.size() - i ? pattern.size() : i + consumed;
  }
  return out;
}

// An empty list gives "(&)".
std::string joinPatterns(const StringList& patterns) {
  std::string filter = "(&";
  for (const std::string& p : patterns) filter += "(" + p + ")";
  return filter + ")";
}

std::string buildSubstitutedFilter(const std::string& mask, const Insertion& insert) {
  StringList patterns = maskPatterns(mask);
  for (std::string& p : patterns) p = substitute(p, insert);
  return joinPatterns(patterns);
}

}  // namespace

std::string escapeFilterValue(const std::string& value) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (char c : value) {
    if (c == '*' || c == '(' || c == ')' || c == '\\' || c == '\0') {
      unsigned char u = static_cast<unsigned char>(c);
      // The two hex digits come from the high and low half of the byte: "*" is 0x2a and becomes
      // \2a.
      out += '\\';
      out += kHex[u >> 4];
      out += kHex[u & 0x0F];
    } else {
      out += c;
    }
  }
  return out;
}

std::string memberFilter(const std::string& dn) { return "member=" + escapeFilterValue(dn); }

std::string buildUserFilter(const std::string& uidMask, const std::string& userName) {
  const StringList parts = splitTokens(userName, "@!%&*()", kMaxUserNameParts);
  return buildSubstitutedFilter(uidMask, [&parts](long n) {
    // The lower bound is tested before the cast, as a negative number would turn into a huge
    // unsigned one.
    if (n < 1 || static_cast<size_t>(n) > parts.size()) return std::string();
    return escapeFilterValue(parts[static_cast<size_t>(n) - 1]);
  });
}

std::string buildIdFilter(const std::string& mask, const std::string& id) {
  // Escaped once up front, since every place-holder receives the same text.
  const std::string escaped = escapeFilterValue(id);
  return buildSubstitutedFilter(mask, [&escaped](long) { return std::string(escaped); });
}

std::string buildPlainFilter(const std::string& attrMask) {
  const StringList patterns = maskPatterns(attrMask);
  for (const std::string& p : patterns) logDebug("pat:%s", p.c_str());
  logDebug("pat parse done");
  for (const std::string& p : patterns) logDebug("pat:%s", p.c_str());
  logDebug("building filter");
  std::string filter = joinPatterns(patterns);
  logDebug("zero out patterns");
  for (size_t i = 0; i < patterns.size(); ++i)
    logDebug("zeroing pat:%zu:%s", i, patterns[i].c_str());
  return filter;
}
