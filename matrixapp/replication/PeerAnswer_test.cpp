// How a peer's answer is judged, request type by request type: the
// expected answer with the purpose or result that makes it a delivery,
// and the near misses that do not.
#include "matrixapp/replication/PeerAnswer.h"

#include <gtest/gtest.h>

#include <vector>

namespace peer_answer_test {
namespace {

// A 22-byte answer: header, two Uids, purpose (byte 20), result (byte 21).
std::vector<uint8_t> answer(uint8_t command, uint8_t purpose, uint8_t result) {
  std::vector<uint8_t> bytes(22, 0);
  bytes[0] = bytes[1] = 0x60;
  bytes[2] = 19;
  bytes[3] = command;
  bytes[20] = purpose;
  bytes[21] = result;
  return bytes;
}

struct Case {
  uint8_t request;
  uint8_t answerCommand;
  uint8_t purpose;
  uint8_t result;
  bool delivered;
};

TEST(PeerAnswerTest, EachRequestTypeIsDeliveredOnlyByItsExpectedAnswer) {
  const Case cases[] = {
      // DatabaseHotkeys: a DatabaseUserData with purpose GOT_HOTKEYS.
      {0x5F, 0x6C, 6, 0, true},
      {0x5F, 0x6C, 2, 0, false},
      {0x5F, 0x61, 6, 1, false},
      // Database: any DatabaseResult.
      {0x60, 0x61, 17, 1, true},
      {0x60, 0x61, 17, 0, true},
      {0x60, 0x6C, 17, 1, false},
      // NewUser, UpdateUser, DeleteUser, DeleteServersNet: a DatabaseResult
      // whose result is not 0.
      {0x62, 0x61, 0, 1, true},
      {0x62, 0x61, 0, 0, false},
      {0x63, 0x61, 0, 2, true},
      {0x63, 0x61, 0, 0, false},
      {0x64, 0x61, 0, 1, true},
      {0x64, 0x6C, 0, 1, false},
      {0x6D, 0x61, 0, 1, true},
      {0x6D, 0x61, 0, 0, false},
      // Rights, RightsNet: a DatabaseUserData with purpose GOT RIGHTS.
      {0x66, 0x6C, 2, 0, true},
      {0x66, 0x6C, 6, 0, false},
      {0x67, 0x6C, 2, 0, true},
      {0x67, 0x61, 2, 1, false},
      // DatabaseUserData: a DatabaseHotkeys.
      {0x6C, 0x5F, 0, 0, true},
      {0x6C, 0x61, 0, 1, false},
      // SystemUserSettings: a SystemResult, purpose USER SETTINGS, result 1.
      {0x87, 0x81, 5, 1, true},
      {0x87, 0x81, 5, 2, false},
      {0x87, 0x81, 4, 1, false},
      {0x87, 0x61, 5, 1, false},
      // Any other request type is never delivered by an answer.
      {0x65, 0x61, 0, 1, false},
      {0x90, 0x61, 0, 1, false},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> bytes = answer(c.answerCommand, c.purpose, c.result);
    const PeerAnswer::Verdict verdict = PeerAnswer::judge(c.request, bytes.data(), bytes.size());
    EXPECT_EQ(verdict.delivered, c.delivered)
        << std::hex << "request 0x" << int{c.request} << " answer 0x" << int{c.answerCommand}
        << " purpose " << int{c.purpose} << " result " << int{c.result};
    EXPECT_EQ(verdict.pollAnswered, c.request == 0x60 && c.answerCommand == 0x61);
    EXPECT_EQ(verdict.pollResult, verdict.pollAnswered && c.result != 0);
  }
}

TEST(PeerAnswerTest, AnAnswerOfThreeBytesOrFewerIsAFailure) {
  const std::vector<uint8_t> full = answer(0x61, 0, 1);
  for (size_t size = 0; size <= 3; ++size) {
    const PeerAnswer::Verdict verdict = PeerAnswer::judge(0x62, full.data(), size);
    EXPECT_FALSE(verdict.delivered) << size;
    EXPECT_FALSE(verdict.pollAnswered) << size;
  }
}

TEST(PeerAnswerTest, OnlyEventNameAndSystemForceGoUnanswered) {
  for (unsigned command = 0; command <= 0xFF; ++command)
    EXPECT_EQ(PeerAnswer::isUnanswered(static_cast<uint8_t>(command)),
              command == 0x92 || command == 0x84)
        << command;
}

}  // namespace
}  // namespace peer_answer_test
