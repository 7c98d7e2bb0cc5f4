// Splits a String into tokens separated by delimiter bytes, optionally
// returning each delimiter as a one-byte token of its own (so that empty
// fields show). Bytes compare as 0..255. The tokenizer keeps its own copies
// of the text and the delimiters. Used by one thread; no locking.
//
//   StringTokenizer fields(line, ":", true);
//   while (fields.hasMoreTokens()) use(fields.nextToken());
#pragma once

#include "lib/lang/Object.h"

namespace classlib {

class StringTokenizer : public Object {
 public:
#if CLASSLIB_MENU
  // Delimiters: blank, tab, line feed, carriage return and form feed.
  explicit StringTokenizer(const String& text);
#endif
  StringTokenizer(const String& text, const String& delimiters);
  StringTokenizer(const String& text, const String& delimiters, bool returnDelims);
  ~StringTokenizer() override;

  // True when another token follows. Remembers where it starts for the
  // next nextToken().
  bool hasMoreTokens();
  // The next token. NoSuchElementException "StringTokenizer::nextToken"
  // when none is left; the tokenizer stays usable.
  String nextToken();
  // Makes `delimiters` the delimiters from now on and returns the next
  // token under them, scanning again from the current position.
  String nextToken(const String& delimiters);
  // The tokens left from the current position; changes nothing.
  int countTokens() const;

 private:
  void setDelimiters(const String& delimiters);
  bool isDelimiter(char c) const;
  // The first position from `start` that is not a delimiter (`start` itself
  // when delimiters are tokens).
  int skipDelimiters(int start) const;
  // The end (exclusive) of the token that begins at `start` < maxPosition_.
  int scanToken(int start) const;

  int currentPosition_ = 0;
  // Where hasMoreTokens() found the next token to start; -1 for none.
  int newPosition_ = -1;
  int maxPosition_;
  String text_;
  String delimiters_;
  bool returnDelims_;
  // The delimiters changed since hasMoreTokens() set newPosition_.
  bool delimsChanged_ = false;
  // The largest delimiter byte: bytes above it need no search.
  unsigned char maxDelimChar_ = 0;
};

}  // namespace classlib
