/*
 * Decides from the raw bytes of an answer whether a request reached its goal. judge() starts from
 * a verdict of all false and raises flags only where the answer fits the request's command, so
 * short, unexpected or unknown combinations count as failures. It keeps no state between calls.
 */
#include "matrixapp/replication/PeerAnswer.h"

#include "matrixapp/base/Debug.h"

namespace peer_answer {
namespace {

constexpr size_t kMinimumSize = 4;
constexpr size_t kCommandOffset = 3;
constexpr size_t kPurposeOffset = 20;
constexpr size_t kResultOffset = 21;

constexpr uint8_t kDatabaseHotkeys = 0x5F;
constexpr uint8_t kDatabaseResult = 0x61;
constexpr uint8_t kNewUser = 0x62;
constexpr uint8_t kUpdateUser = 0x63;
constexpr uint8_t kDeleteUser = 0x64;
constexpr uint8_t kRights = 0x66;
constexpr uint8_t kRightsNet = 0x67;
constexpr uint8_t kUserData = 0x6C;
constexpr uint8_t kDeleteServersNet = 0x6D;
constexpr uint8_t kUserSettings = 0x87;
constexpr uint8_t kSystemResult = 0x81;

constexpr uint8_t kGotRights = 2;
constexpr uint8_t kGotHotkeys = 6;
constexpr uint8_t kUserSettingsPurpose = 5;

// Reads a byte beyond the end as 0, so a short answer can be judged without reading past the
// buffer. A 21-byte answer has a purpose but result 0, which fails a new user request.
uint8_t byteAt(const uint8_t* answer, size_t size, size_t index) {
  return index < size ? answer[index] : 0;
}

}  // namespace
}  // namespace peer_answer

namespace PeerAnswer {

bool isUnanswered(uint8_t requestCommand) {
  return requestCommand == kEventName || requestCommand == kSystemForce;
}

Verdict judge(uint8_t request, const uint8_t* answer, size_t size) {
  using namespace peer_answer;
  Verdict verdict;
  if (size < kMinimumSize) {
    DIAG_IF(REPLICATION) << "handleProcessRespState::respPacketSize < minSizePacket";
    return verdict;
  }
  const uint8_t command = answer[kCommandOffset];
  const uint8_t purpose = byteAt(answer, size, kPurposeOffset);
  const uint8_t result = byteAt(answer, size, kResultOffset);
  switch (request) {
    case kDatabaseHotkeys:
      verdict.delivered = command == kUserData && purpose == kGotHotkeys;
      break;
    case kDatabase:
      // Delivery and poll result are separate here: result 0 still counts as delivered, with
      // pollResult false.
      if (command == kDatabaseResult) {
        verdict.delivered = true;
        verdict.pollAnswered = true;
        verdict.pollResult = result != 0;
      }
      break;
    case kNewUser:
    case kUpdateUser:
    case kDeleteUser:
    case kDeleteServersNet:
      verdict.delivered = command == kDatabaseResult && result != 0;
      break;
    case kRights:
    case kRightsNet:
      verdict.delivered = command == kUserData && purpose == kGotRights;
      break;
    case kUserData:
      verdict.delivered = command == kDatabaseHotkeys;
      break;
    case kUserSettings:
      // Stricter than the user requests above: the result must be exactly 1, so 2 fails.
      verdict.delivered =
          command == kSystemResult && purpose == kUserSettingsPurpose && result == 1;
      break;
    default:
      break;
  }
  return verdict;
}

}  // namespace PeerAnswer
