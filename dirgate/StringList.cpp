/*
 * Helpers over plain vectors that the caller owns: the append, lookup and pop functions work on
 * the list passed in, while splitTokens builds a new one. Of the two ways to append, downListAdd
 * alone enforces a size limit.
 */
#include "dirgate/StringList.h"

#include <algorithm>

#include "dirgate/DirgateLog.h"

void listAppend(StringList& list, const std::string& s) { list.push_back(s); }

bool listContains(const StringList& list, const std::string& s) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

size_t listCount(const StringList& list) { return list.size(); }

std::optional<std::string> listPopFirst(StringList& list) {
  if (list.empty()) return std::nullopt;
  std::string first = std::move(list.front());
  // Moves the remaining entries down one place, so a pop at the front costs time in proportion to
  // the list's length.
  list.erase(list.begin());
  return first;
}

std::optional<std::string> listPopLast(StringList& list) {
  if (list.empty()) return std::nullopt;
  std::string last = std::move(list.back());
  list.pop_back();
  return last;
}

bool downListAdd(StringList& list, const std::string& s) {
  if (list.size() >= kDownListMax) {
    logDebug("Array max exceeded - nothing added!");
    return false;
  }
  list.push_back(s);
  return true;
}

StringList splitTokens(const std::string& text, const char* separators, size_t maxParts) {
  StringList parts;
  size_t pos = text.find_first_not_of(separators);
  // For ",,a,,b ," with separators ", " pos goes 2 ("a"), 5 ("b"), then npos, as just separators
  // remain.
  while (pos != std::string::npos && parts.size() < maxParts) {
    size_t end = text.find_first_of(separators, pos);
    parts.push_back(text.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
    pos = text.find_first_not_of(separators, end == std::string::npos ? text.size() : end);
  }
  return parts;
}
