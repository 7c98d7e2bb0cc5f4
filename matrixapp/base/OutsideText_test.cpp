// Received text as the diagnostics show it: printable ASCII as it is, every
// other byte as \xNN; names shown the same way, their bytes unchanged.
#include "matrixapp/base/OutsideText.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "matrixapp/base/WideName.h"

namespace {

std::string shown(const std::string& text) {
  std::ostringstream out;
  out << OutsideText(text);
  return out.str();
}

TEST(OutsideText, EveryByteOutsidePrintableAsciiIsEscaped) {
  struct Case {
    std::string received;
    std::string shown;
  } cases[] = {
      {"pod-129", "pod-129"},
      {" ~", " ~"},
      {"\x1B[2J", "\\x1B[2J"},
      {"a\nb\rc\td", "a\\x0Ab\\x0Dc\\x09d"},
      {std::string("x\0y", 3), "x\\x00y"},
      {"\x7F\x80\xFF", "\\x7F\\x80\\xFF"},
      {"back\\slash", "back\\slash"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(shown(c.received), c.shown) << c.shown;
}

TEST(OutsideText, ANameIsShownEscapedAndKeepsItsBytes) {
  const WideName name("\x1B]0;x\x07\xE9");
  std::ostringstream out;
  out << name;
  EXPECT_EQ(out.str(), "\\x1B]0;x\\x07\\xE9");
  std::vector<uint8_t> wire(WideName::kWireSize, 0);
  name.toBytes(wire.data());
  EXPECT_EQ(wire[1], 0x1B);
  EXPECT_EQ(wire[11], 0x07);
  EXPECT_EQ(wire[13], 0xE9);
}

}  // namespace
