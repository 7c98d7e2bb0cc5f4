/*
 * Walks the text with one cursor, currentPosition_, by alternating two scans: skipDelimiters()
 * finds where a token starts and scanToken() finds where it ends. hasMoreTokens() leaves the start
 * it found in newPosition_, and nextToken() uses it up, so the cursor itself moves only in
 * nextToken(). Changing the delimiters makes that remembered start stale, and delimsChanged_
 * forces a new scan from the cursor.
 */
#include "lib/util/StringTokenizer.h"

#include <algorithm>

#include "lib/lang/Exception.h"

namespace classlib {

#if CLASSLIB_MENU
StringTokenizer::StringTokenizer(const String& text) : StringTokenizer(text, " \t\n\r\f", false) {}
#endif

StringTokenizer::StringTokenizer(const String& text, const String& delimiters)
    : StringTokenizer(text, delimiters, false) {}

StringTokenizer::StringTokenizer(const String& text, const String& delimiters, bool returnDelims)
    : maxPosition_(text.length()), text_(text), returnDelims_(returnDelims) {
  setDelimiters(delimiters);
}

StringTokenizer::~StringTokenizer() = default;

bool StringTokenizer::hasMoreTokens() {
  newPosition_ = skipDelimiters(currentPosition_);
  return newPosition_ < maxPosition_;
}

String StringTokenizer::nextToken() {
  const int start =
      newPosition_ >= 0 && !delimsChanged_ ? newPosition_ : skipDelimiters(currentPosition_);
  // The cursor moves and the remembered start is dropped before the end check, so after a throw
  // the cursor rests at the end and later calls find nothing left.
  currentPosition_ = start;
  delimsChanged_ = false;
  newPosition_ = -1;
  if (currentPosition_ >= maxPosition_) {
    throw new NoSuchElementException("StringTokenizer::nextToken");
  }
  currentPosition_ = scanToken(start);
  return text_.substring(start, currentPosition_);
}

String StringTokenizer::nextToken(const String& delimiters) {
  setDelimiters(delimiters);
  delimsChanged_ = true;
  return nextToken();
}

int StringTokenizer::countTokens() const {
  int count = 0;
  int position = currentPosition_;
  while (position < maxPosition_) {
    position = skipDelimiters(position);
    // Trailing delimiters are no token: with "a,," and the cursor at 1, the skip reaches 3 and the
    // count stays 0.
    if (position >= maxPosition_) break;
    position = scanToken(position);
    ++count;
  }
  return count;
}

void StringTokenizer::setDelimiters(const String& delimiters) {
  delimiters_ = delimiters;
  maxDelimChar_ = 0;
  for (int i = 0; i < delimiters_.length(); ++i) {
    maxDelimChar_ = std::max(maxDelimChar_, static_cast<unsigned char>(delimiters_.charAt(i)));
  }
}

bool StringTokenizer::isDelimiter(char c) const {
  // The cast matters where char is signed: byte 0xff would be -1 and pass the bound. As 255 it is
  // above ',' (44) and needs no search.
  return static_cast<unsigned char>(c) <= maxDelimChar_ && delimiters_.indexOf(c) >= 0;
}

int StringTokenizer::skipDelimiters(int start) const {
  if (returnDelims_) return start;
  int position = start;
  while (position < maxPosition_ && isDelimiter(text_.charAt(position))) ++position;
  return position;
}

int StringTokenizer::scanToken(int start) const {
  int position = start;
  while (position < maxPosition_ && !isDelimiter(text_.charAt(position))) ++position;
  // A delimiter at the start is a token of its own.
  if (returnDelims_ && position == start) ++position;
  return position;
}

}  // namespace classlib
