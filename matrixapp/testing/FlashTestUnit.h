// Test helper: a fresh simulated unit in a private temporary folder,
// installed as the process environment, with direct access to its flash
// image and fault injection on "/dev/fl", and a flash handler installed as
// FlashHandler::instance() for the helper's lifetime.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "matrixapp/db/FlashHandler.h"
#include "matrixapp/testing/ScopedInstall.h"
#include "platform/TestUnit.h"

class FlashTestUnit {
 public:
  // `timeScale`, when given, is the unit's time_scale.
  explicit FlashTestUnit(const char* timeScale = nullptr) : timeScale_(timeScale) { reset(); }

  // Starts over with a new blank unit.
  void reset() {
    unit_.reset();
    if (timeScale_ != nullptr) {
      unit_ = std::make_unique<platform::TestUnit>(
          std::initializer_list<platform::TestUnit::Setting>{{"time_scale", timeScale_}});
    } else {
      unit_ = std::make_unique<platform::TestUnit>();
    }
  }

  const std::string& folder() const { return unit_->folder(); }

  std::vector<uint8_t> bytes(uint32_t offset, size_t count) const {
    std::vector<uint8_t> data(count);
    const int fd = ::open(image().c_str(), O_RDONLY);
    const ssize_t got = ::pread(fd, data.data(), count, offset);
    ::close(fd);
    if (got != static_cast<ssize_t>(count)) data.clear();
    return data;
  }

  void poke(uint32_t offset, const std::vector<uint8_t>& data) const {
    const int fd = ::open(image().c_str(), O_WRONLY);
    const ssize_t put = ::pwrite(fd, data.data(), data.size(), offset);
    ::close(fd);
    (void)put;
  }

  // Every flash write after the first `writes` fails, as after a power cut.
  void cutPowerAfterWrites(unsigned writes) { addRule(platform::FaultOp::Write, writes, -1, -1); }
  void failWrites(unsigned after, int times) {
    addRule(platform::FaultOp::Write, after, times, -1);
  }
  void shortWrite(unsigned after, ssize_t limit) {
    addRule(platform::FaultOp::Write, after, 1, limit);
  }
  void failReads(unsigned after, int times) { addRule(platform::FaultOp::Read, after, times, -1); }
  void shortRead(unsigned after, ssize_t limit) {
    addRule(platform::FaultOp::Read, after, 1, limit);
  }
  void failOpens(unsigned after, int times) { addRule(platform::FaultOp::Open, after, times, -1); }
  void clearFaults() { unit_->faults().clear(); }

  // Flash writes tried so far, and the bytes they asked to write, from the
  // unit's device log.
  size_t flashWrites() const { return writeLog().first; }
  size_t flashBytesWritten() const { return writeLog().second; }

 private:
  std::string image() const { return unit_->file("dev/fl"); }

  void addRule(platform::FaultOp op, unsigned after, int times, ssize_t shortLimit) {
    platform::FaultRule rule;
    rule.op = op;
    rule.path = "/dev/fl";
    rule.after = after;
    rule.times = times;
    rule.shortLimit = shortLimit;
    unit_->faults().add(rule);
  }

  std::pair<size_t, size_t> writeLog() const {
    std::ifstream log(unit_->file("var/log/devices.log"));
    std::pair<size_t, size_t> counts{0, 0};
    const std::string marker = "/dev/fl write offset=";
    for (std::string line; std::getline(log, line);) {
      const size_t at = line.find(marker);
      if (at == std::string::npos) continue;
      ++counts.first;
      const size_t length = line.find("length=", at);
      if (length != std::string::npos) counts.second += std::stoul(line.substr(length + 7));
    }
    return counts;
  }

  const char* timeScale_;
  std::unique_ptr<platform::TestUnit> unit_;
  InstalledObject<FlashHandler> flash_;
};
