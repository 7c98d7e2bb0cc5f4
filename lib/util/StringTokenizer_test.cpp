// StringTokenizer: the tokens of texts under given delimiters, with and
// without delimiters returned, counting, the failure at the end, and
// changing delimiters part-way.
#include "lib/util/StringTokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/lang/Exception.h"
#include "lib/testsupport/ThrowsExactly.h"

namespace classlib {
namespace {

using testsupport::bytesOf;
using testsupport::throwsExactly;

// Every token left, checking that countTokens() agrees before each one.
std::vector<std::string> remainingTokens(StringTokenizer& tokens) {
  std::vector<std::string> result;
  while (tokens.hasMoreTokens()) {
    // Counting twice must give the same number, since countTokens() works on a local position and
    // leaves the cursor alone.
    EXPECT_EQ(tokens.countTokens(), tokens.countTokens());
    const int before = tokens.countTokens();
    result.push_back(bytesOf(tokens.nextToken()));
    EXPECT_EQ(tokens.countTokens(), before - 1);
  }
  EXPECT_EQ(tokens.countTokens(), 0);
  // With no token left, nextToken() has to throw instead of returning an empty String.
  EXPECT_TRUE(throwsExactly<NoSuchElementException>([&] { tokens.nextToken(); },
                                                    "StringTokenizer::nextToken"));
  return result;
}

using Tokens = std::vector<std::string>;

TEST(StringTokenizer, TokensOfTexts) {
  // Each row is one text with the tokens expected from it. With delimiters returned, two ":" in a
  // row show an empty field between them, as after the second "0" in the root row, and a final ":"
  // shows an empty last field. Without them, a run of delimiters separates just once, so "a,,b"
  // gives two tokens.
  const struct {
    const char* text;
    const char* delimiters;
    bool returnDelims;
    Tokens tokens;
  } cases[] = {
      {"", ",", false, {}},
      {"", ",", true, {}},
      {",,", ",", false, {}},
      {",,", ",", true, {",", ","}},
      {"a,,b", ",", false, {"a", "b"}},
      {"a,,b", ",", true, {"a", ",", ",", "b"}},
      {"root:x:0:0::/root:",
       ":",
       true,
       {"root", ":", "x", ":", "0", ":", "0", ":", ":", "/root", ":"}},
      {"00:1A:2b", ":", false, {"00", "1A", "2b"}},
      {"a b", "", false, {"a b"}},
      {"a b", "", true, {"a b"}},
      {"x\xa7y\xa7\xa7z", "\xa7", false, {"x", "y", "z"}},
      {"x\xa7y", "\xa7", true, {"x", "\xa7", "y"}},
      // Bytes above every delimiter are never delimiters.
      {"\xff,\x80", ",", false, {"\xff", "\x80"}},
      {"a-b+c", "+-", false, {"a", "b", "c"}},
  };
  for (const auto& c : cases) {
    StringTokenizer tokens(c.text, c.delimiters, c.returnDelims);
    // The text and flag are printed on a mismatch, because the rows share this one check.
    EXPECT_EQ(remainingTokens(tokens), c.tokens) << c.text << " returnDelims " << c.returnDelims;
  }
}

TEST(StringTokenizer, TwoArgumentFormReturnsNoDelimiters) {
  // Delimiters at both ends must give neither empty tokens nor tokens of their own.
  StringTokenizer tokens(";a;b;", ";");
  EXPECT_EQ(remainingTokens(tokens), (Tokens{"a", "b"}));
}

#if CLASSLIB_MENU
TEST(StringTokenizer, DefaultDelimitersAreTheWhiteSpaceBytes) {
  StringTokenizer blanks(" a  b ");
  EXPECT_EQ(remainingTokens(blanks), (Tokens{"a", "b"}));
  StringTokenizer mixed("a\tb\nc\rd\fe f");
  EXPECT_EQ(remainingTokens(mixed), (Tokens{"a", "b", "c", "d", "e", "f"}));
  StringTokenizer none("\v");  // vertical tab is not one of them
  EXPECT_EQ(remainingTokens(none), (Tokens{"\v"}));
}
#endif

TEST(StringTokenizer, FailureAtTheEndLeavesTheTokenizerUsable) {
  StringTokenizer tokens("a, ", ", ");
  EXPECT_EQ(bytesOf(tokens.nextToken()), "a");
  // After "a" the cursor is at 1. The skip passes the comma and the blank to 3, the end of the
  // text, so the call throws although text was left.
  EXPECT_TRUE(throwsExactly<NoSuchElementException>([&] { tokens.nextToken(); },
                                                    "StringTokenizer::nextToken"));
  EXPECT_FALSE(tokens.hasMoreTokens());
  EXPECT_EQ(tokens.countTokens(), 0);
}

TEST(StringTokenizer, NewDelimitersScanAgainFromTheCurrentPosition) {
  StringTokenizer tokens("a:b,c:d", ",");
  EXPECT_EQ(bytesOf(tokens.nextToken()), "a:b");
  // hasMoreTokens remembered a start under ","; the new delimiters scan
  // again from the old position.
  EXPECT_TRUE(tokens.hasMoreTokens());
  // The cursor is still at 3, on the comma, while the remembered start is 4. Under ":" the comma
  // is ordinary text, so the token runs from 3 up to the ":" at 5. Using the remembered start
  // would give "c" and lose the comma.
  EXPECT_EQ(bytesOf(tokens.nextToken(":")), ",c");
  EXPECT_EQ(remainingTokens(tokens), (Tokens{"d"}));

  StringTokenizer separators("k=v;w", "=");
  EXPECT_EQ(bytesOf(separators.nextToken()), "k");
  EXPECT_TRUE(separators.hasMoreTokens());
  // Here the old separator stays in the new set: the scan from 1 skips "=" and takes "v" from 2 to
  // 3. The new set also stays in force for the calls below, which is why ";" is skipped before
  // "w".
  EXPECT_EQ(bytesOf(separators.nextToken(";=")), "v");
  EXPECT_EQ(separators.countTokens(), 1);
  EXPECT_EQ(bytesOf(separators.nextToken()), "w");
}

TEST(StringTokenizer, KeepsItsOwnCopies) {
  String text("a b");
  String delimiters(" ");
  StringTokenizer tokens(text, delimiters);
  // Both originals change before the first scan, so a tokenizer that referred to them would split
  // "changed" at "a".
  text = "changed";
  delimiters = "a";
  EXPECT_EQ(remainingTokens(tokens), (Tokens{"a", "b"}));
}

}  // namespace
}  // namespace classlib
