/*
 * Feeds hand-written block lists to the parser and checks the values, the returned length and the
 * raw copy. Between them the tests cover a full list with trailing bytes, malformed lists that
 * must leave the record empty, and a block count that ends the list before the input does.
 */
#include "matrixapp/db/SystemInformation.h"

#include <gtest/gtest.h>

#include <sstream>

TEST(SystemInformation, ParsesEveryBlockType) {
  const uint8_t list[] = {9,    2,   0, 0, 16, 64,   0, 0, 2,    6,  // hardware, 6 blocks
                          9,    3,   3, 1, 0,  12,   1, 2, 3,    4,  // firmware
                          7,    5,   1, 1, 0,  0,    1, 2,           // subsystem
                          9,    6,   1, 2, 3,  4,    5, 6, 0x20, 7,  // identity
                          3,    10,  1, 5,                           // extension board
                          5,    11,  0, 0, 0,  0x21,                 // capabilities
                          0xAA, 0xBB};                               // not part of the list
  SystemInformation info;
  // The six blocks take 10 + 10 + 8 + 10 + 4 + 6 = 48 bytes; the two that follow must be neither
  // counted nor copied.
  ASSERT_EQ(info.read(list, sizeof list), static_cast<int32_t>(sizeof list - 2));
  EXPECT_EQ(info.userSide(), 16u);
  EXPECT_EQ(info.serverSide(), 64u);
  EXPECT_EQ(info.board(), 2);
  EXPECT_EQ(info.applicationVersion(), 0x0301000Cu);
  EXPECT_EQ(info.bootVersion(), 0x01020304u);
  // The first two body bytes are skipped, so the version is 0, 0, 1, 2.
  EXPECT_EQ(info.subsystemVersions(), (std::vector<uint32_t>{0x00000102}));
  EXPECT_EQ(info.identity(), Uid(1, 2, 3, 4, 5, 6, 0x20, 7));
  EXPECT_EQ(info.capabilities(), 0x21u);
  EXPECT_EQ(info.rawList().size(), sizeof list - 2);

  std::ostringstream out;
  out << info;
  EXPECT_EQ(out.str(),
            "\nuserSide[16] serverSide[64] board[B] \napp[3.1.0.12] boot[1.2.3.4] "
            "subSystem1[0.0.1.2]  Capabilities:[LDAP][MULTIMEDIA FEATURES]\n");
}

TEST(SystemInformation, MalformedListsAreRefusedAndLeaveItEmpty) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"not a hardware block first", {9, 3, 0, 0, 0, 0, 0, 0, 0, 1}},
      {"hardware too short", {8, 2, 0, 0, 0, 0, 0, 0, 1}},
      {"capability block of length 6", {9, 2, 0, 0, 0, 0, 0, 0, 0, 2, 6, 11, 0, 0, 0, 0, 0}},
      {"unknown type", {9, 2, 0, 0, 0, 0, 0, 0, 0, 2, 2, 12, 0}},
      {"block runs past the end", {9, 2, 0, 0, 0, 0, 0, 0, 0, 2, 9, 3, 0, 0}},
      {"hardware cut short", {9, 2, 0, 0}},
  };
  for (const Case& c : cases) {
    SystemInformation info;
    EXPECT_EQ(info.read(c.bytes.data(), static_cast<int32_t>(c.bytes.size())), -1) << c.what;
    EXPECT_TRUE(info.rawList().empty()) << c.what;
    // Several cases fail only after the hardware block has set a count of 2, so a 0 here shows
    // that the parsed values were cleared.
    EXPECT_EQ(info.blockCount(), 0u) << c.what;
  }
}

TEST(SystemInformation, CountOfOneEndsTheList) {
  const uint8_t list[] = {9, 2, 0, 0, 4, 16, 0, 0, 1, 1, 5, 11, 0, 0, 0, 1};
  SystemInformation info;
  // The capability block behind the hardware block is well formed, but the count of 1 leaves it
  // unread.
  EXPECT_EQ(info.read(list, sizeof list), 10);
  EXPECT_EQ(info.capabilities(), 0u);
  const uint8_t skipped[] = {9, 2, 0, 0, 4, 16, 0, 0, 1, 2, 6, 10, 1, 2, 3, 4, 5};
  // The same object is read into again. A skipped type still counts: 10 bytes of hardware block
  // and 7 of extension board.
  EXPECT_EQ(info.read(skipped, sizeof skipped), 17);
}
