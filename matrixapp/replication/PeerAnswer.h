// How a peer's answer to a replicated request is judged: by the request's
// command byte, the answer's command byte, and the purpose (byte 20) and
// result (byte 21) the answer carries.
#pragma once

#include <cstddef>
#include <cstdint>

namespace PeerAnswer {

constexpr uint8_t kEventName = 0x92;
constexpr uint8_t kSystemForce = 0x84;
constexpr uint8_t kDatabase = 0x60;

// Requests that get no answer and count as delivered once sent.
bool isUnanswered(uint8_t requestCommand);

struct Verdict {
  bool delivered = false;
  bool pollAnswered = false;  // a DatabaseResult to a Database request
  bool pollResult = false;    // its result byte was not 0
};

// `answer` holds `size` bytes (at most what was received).
Verdict judge(uint8_t requestCommand, const uint8_t* answer, size_t size);

}  // namespace PeerAnswer
