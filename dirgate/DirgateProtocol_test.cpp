/*
 * Checks the result words, the mode words and the request-line reader. The reader tests feed a
 * whole request from memory through readRequest, so they also show whether one line's handling
 * disturbs the lines after it.
 */
#include "dirgate/DirgateProtocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Reads all 14 request lines from `bytes` as the daemon does.
std::vector<std::string> readRequest(const std::string& bytes) {
  std::string copy = bytes;
  // A null stream counts as 14 empty lines, so the empty request works whether or not fmemopen
  // accepts a size of zero.
  FILE* in = fmemopen(copy.empty() ? nullptr : &copy[0], copy.size(), "r");
  std::vector<std::string> lines;
  for (int i = 0; i < REQUEST_FIELD_COUNT; ++i)
    lines.push_back(in ? readRequestLine(in) : std::string());
  if (in) fclose(in);
  return lines;
}

TEST(DirgateProtocol, ResultWordsByCode) {
  const char* expected[] = {"ACCEPTED",          "ACCEPTED (SPECIAL)", "INVALID USERNAME",
                            "INVALID PASSWORD",  "INVALID ATTRIBUTES", "INVALID MODE",
                            "INVALID APPLIANCE", "INVALID TARGET",     "ACCESS_DENIED",
                            "QUERY FAILED"};
  for (int code = 0; code <= 9; ++code) EXPECT_STREQ(resultWord(code), expected[code]) << code;
  EXPECT_STREQ(resultWord(10), "");
  EXPECT_STREQ(resultWord(-1), "");
}

TEST(DirgateProtocol, ModeWordsAreExact) {
  EXPECT_TRUE(isModeWord("BASIC"));
  EXPECT_TRUE(isModeWord("ATTRIBUTE"));
  EXPECT_TRUE(isModeWord("GROUP"));
  for (const char* bad : {"basic", "Basic", "BASIC ", "", "GROUPS"})
    EXPECT_FALSE(isModeWord(bad)) << bad;
}

TEST(DirgateProtocol, LongLineKeepsItsFirst511BytesAndTheNextLineIsIntact) {
  // Of the 600 bytes 511 are kept and 89 discarded, and reading resumes after the line feed.
  std::vector<std::string> lines = readRequest(std::string(600, 'x') + "\nnext\n");
  EXPECT_EQ(lines[0], std::string(511, 'x'));
  EXPECT_EQ(lines[1], "next");
}

TEST(DirgateProtocol, DroppedBytesAndKeptCarriageReturn) {
  // The length is given because the NUL inside would end a C string early. The literal is split
  // after \x11 because the "b" would otherwise be read as another hex digit.
  std::vector<std::string> lines =
      readRequest(std::string("a\x11"
                              "b\n\x01x\0y\ncr\r\n",
                              13));
  EXPECT_EQ(lines[0], "ab");
  EXPECT_EQ(lines[1], "xy");
  EXPECT_EQ(lines[2], "cr\r");
}

TEST(DirgateProtocol, DroppedBytesDoNotCountTowardsTheLimit) {
  std::string line;
  // Each pair holds one dropped byte and one kept byte. If dropped bytes counted, only 255 of the
  // z's would fit into 511.
  for (int i = 0; i < 600; ++i) line += std::string("\x11z", 2);
  EXPECT_EQ(readRequest(line + "\n")[0], std::string(511, 'z'));
}

TEST(DirgateProtocol, ShortRequestReadsMissingLinesEmpty) {
  // End of input closes the third line, and the remaining 11 reads meet it at once.
  std::vector<std::string> lines = readRequest("BASIC\njdoe\nsecr");
  EXPECT_EQ(lines[0], "BASIC");
  EXPECT_EQ(lines[1], "jdoe");
  EXPECT_EQ(lines[2], "secr");
  for (int i = 3; i < REQUEST_FIELD_COUNT; ++i) EXPECT_EQ(lines[static_cast<size_t>(i)], "") << i;
  EXPECT_EQ(readRequest("")[0], "");
}

}  // namespace
