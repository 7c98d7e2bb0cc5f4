// The one place that hides passwords: which bytes of which packets, in runs
// of packets after a tag, in a cut-short packet, and the client's
// arguments and listing lines.
#include "matrixapp/base/SecretMask.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "matrixapp/base/Debug.h"

namespace secret_mask_test {
namespace {

using Bytes = std::vector<uint8_t>;

// A short-form packet of `size` bytes with `command`, its other bytes 0x11.
Bytes packet(uint8_t command, size_t size) {
  Bytes bytes(size, 0x11);
  bytes[0] = bytes[1] = 0x60;
  bytes[2] = static_cast<uint8_t>(size - 3);
  bytes[3] = command;
  return bytes;
}

// A long-form packet of `size` bytes.
Bytes longPacket(uint8_t command, size_t size) {
  Bytes bytes(size, 0x11);
  bytes[0] = static_cast<uint8_t>((size - 3) >> 8);
  bytes[1] = static_cast<uint8_t>(size - 3);
  bytes[2] = 0xFF;
  bytes[3] = command;
  return bytes;
}

// The indexes the mask hides, as runs "from-to" (inclusive).
std::string hiddenRuns(const SecretMask& mask, size_t count) {
  std::string runs;
  for (size_t i = 0; i < count; ++i) {
    if (!mask.hides(i) || (i > 0 && mask.hides(i - 1))) continue;
    size_t end = i;
    while (end + 1 < count && mask.hides(end + 1)) ++end;
    runs += (runs.empty() ? "" : " ") + std::to_string(i) + "-" + std::to_string(end);
  }
  return runs;
}

TEST(SecretMask, ThePasswordFieldsOfEveryPacketThatCarriesOne) {
  struct Case {
    Bytes bytes;
    std::string hidden;
  };
  const std::vector<Case> cases = {
      {packet(0x82, 86), "50-79"},                       // SystemLoginQuery
      {packet(0x62, 81), "50-79"},                       // DatabaseNewUser
      {packet(0x63, 111), "80-109"},                     // DatabaseUpdateUser
      {packet(0x93, 149), "51-110"},                     // EventPassword: old and new
      {packet(0x68, 205), "53-82 114-143 175-204"},      // DatabaseUserList: three entries
      {longPacket(0x69, 20 + 2 * 61), "51-80 112-141"},  // DatabaseUserListNet
      {longPacket(0xC7, 492), "321-350"},                // ConfigureNet settings
      {longPacket(0xC7, 23), ""},                        // its acknowledgement
      {packet(0x84, 122), ""},                           // SystemForce: names only
      {packet(0x83, 57), ""},                            // SystemLoginResponse
  };
  for (const Case& c : cases) {
    const SecretMask mask = SecretMask::ofPackets(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(hiddenRuns(mask, c.bytes.size()), c.hidden) << std::hex << unsigned{c.bytes[3]};
  }
}

TEST(SecretMask, PacketsAfterATagOneAfterAnotherAndOneCutShort) {
  Bytes run(8, 0x82);  // a tag whose bytes look like a login command
  const Bytes first = packet(0x70, 4);
  const Bytes login = packet(0x82, 86);
  run.insert(run.end(), first.begin(), first.end());
  run.insert(run.end(), login.begin(), login.end());
  run.insert(run.end(), login.begin(), login.begin() + 60);  // cut inside the password
  const SecretMask mask = SecretMask::ofPackets(run.data(), run.size(), 8);
  EXPECT_EQ(hiddenRuns(mask, run.size()), "62-91 148-157");
  // A broken header moves on by a header's length, never loops.
  const Bytes broken = {0x60, 0x60, 0x00, 0x82, 0x60, 0x60, 0x00, 0x82};
  EXPECT_EQ(hiddenRuns(SecretMask::ofPackets(broken.data(), broken.size()), broken.size()), "");
  EXPECT_EQ(hiddenRuns(SecretMask::everything(5), 5), "0-4");
}

TEST(SecretMask, HexTextAndDumpsShowHiddenBytesAsStars) {
  Bytes login = packet(0x82, 86);
  login[50] = 0x00;
  login[51] = 'S';
  const SecretMask mask = SecretMask::ofPackets(login.data(), login.size());
  EXPECT_EQ(mask.hexText(login.data(), 52, ":0x", "").substr(size_t{48} * 5),
            ":0x11:0x11:0x**:0x**");
  const std::string dump = hexDumpText("RX:", login.data(), login.size(), mask);
  EXPECT_NE(dump.find("11 11 ** ** ** ** ** ** ** ** ** ** ** ** ** **"), std::string::npos)
      << dump;
  EXPECT_EQ(dump.find("00 53"), std::string::npos);
}

TEST(SecretMask, PasswordArgumentsAndListingLines) {
  EXPECT_EQ(SecretMask::maskedArgument("--pass=a b\"c"), "--pass=****");
  EXPECT_EQ(SecretMask::maskedArgument("--searchpass=x"), "--searchpass=****");
  EXPECT_EQ(SecretMask::maskedArgument("--user=pass=x"), "--user=pass=x");
  EXPECT_EQ(
      SecretMask::maskedListingLine("root 7 ./dirgatec --user=bob --pass=s e c --searchpass=t"),
      "root 7 ./dirgatec --user=bob --pass=****");
  EXPECT_EQ(SecretMask::maskedListingLine("root 9 ./dirgatec --searchpass=t"),
            "root 9 ./dirgatec --searchpass=****");
  EXPECT_EQ(SecretMask::maskedListingLine("root 1 init"), "root 1 init");
}

}  // namespace
}  // namespace secret_mask_test
