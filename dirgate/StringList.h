// Ordered lists of strings for one request: server to-do and searched
// lists, the down list and group lists. Each entry is the list's own copy.
#pragma once

#include <optional>
#include <string>
#include <vector>

using StringList = std::vector<std::string>;

// At most this many servers are remembered as down during one request.
constexpr size_t kDownListMax = 30;

void listAppend(StringList& list, const std::string& s);
// True when an entry equals `s` byte for byte.
bool listContains(const StringList& list, const std::string& s);
size_t listCount(const StringList& list);
// Removes and returns the first / last entry; nothing for an empty list.
std::optional<std::string> listPopFirst(StringList& list);
std::optional<std::string> listPopLast(StringList& list);
// Appends `s` while the list holds fewer than kDownListMax entries; a full
// list logs and adds nothing. Returns whether it was added.
bool downListAdd(StringList& list, const std::string& s);

// Splits `text` at any of the `separators`; a run of separators counts as
// one and no entry is empty. At most `maxParts` entries are returned.
StringList splitTokens(const std::string& text, const char* separators,
                       size_t maxParts = static_cast<size_t>(-1));
