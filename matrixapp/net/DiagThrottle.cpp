/*
 * Counts every occurrence but reports one per interval, then restarts the count at zero so that no
 * occurrence is reported twice.
 */
#include "matrixapp/net/DiagThrottle.h"

bool DiagThrottle::due(Clock::time_point now, uint64_t& times) {
  ++held_;
  if (written_ && now - lastLine_ < interval_) return false;
  written_ = true;
  lastLine_ = now;
  times = held_;
  held_ = 0;
  return true;
}

std::string DiagThrottle::timesText(uint64_t times) {
  if (times == 1) return "";
  return " (" + std::to_string(times) + " times since the last such line)";
}
