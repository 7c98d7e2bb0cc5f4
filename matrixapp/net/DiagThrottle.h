// Keeps a diagnostic that can repeat thousands of times a second (a failing
// accept while descriptors are exhausted, a flood of refused connections)
// to one line per interval: the first occurrence is written at once, later
// ones are counted, and the first occurrence after the interval writes one
// line that says how many occurrences it stands for.
//
// Not thread-safe: one thread uses an instance.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

class DiagThrottle {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr Clock::duration kInterval = std::chrono::seconds(10);

  explicit DiagThrottle(Clock::duration interval = kInterval) : interval_(interval) {}

  // Counts one occurrence at `now`. True when a line is due; `times` is then
  // the number of occurrences since the last line, this one included.
  [[nodiscard]] bool due(Clock::time_point now, uint64_t& times);

  // What a line adds for `times`: "" for 1, else
  // " (<times> times since the last such line)".
  static std::string timesText(uint64_t times);

 private:
  const Clock::duration interval_;
  bool written_ = false;
  Clock::time_point lastLine_{};
  uint64_t held_ = 0;  // occurrences since the last line
};
