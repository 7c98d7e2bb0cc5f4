// A transport whose device is a script of reads, so tests, the fuzzer and
// the benchmarks control exactly which bytes each read delivers. Writes are
// collected.
#pragma once

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "matrixapp/link/BDTPTransport.h"

class ScriptedTransport : public BDTPTransport {
 public:
  explicit ScriptedTransport(std::string deviceName = "/dev/dlout0")
      : BDTPTransport(std::move(deviceName)) {
    fd_ = kScriptDescriptor;
  }

  // One read delivers the chunk (or, when it asks for fewer bytes, its
  // first part; the rest comes with the next read). Past the last chunk a
  // read gives 0, as a link on which nothing arrives.
  void addRead(std::vector<uint8_t> bytes) { reads_.push_back(std::move(bytes)); }
  void rewind() {
    next_ = 0;
    offset_ = 0;
  }
  size_t readsLeft() const { return reads_.size() - next_; }
  const std::vector<uint8_t>& written() const { return written_; }

  bool openDevice(const std::string& name, int, int, int) override {
    deviceName_ = name;
    fd_ = kScriptDescriptor;
    return true;
  }
  bool closeDevice() override {
    fd_ = -1;
    return true;
  }

 protected:
  ssize_t readDevice(uint8_t* buffer, size_t count) override {
    if (next_ == reads_.size()) return 0;
    const std::vector<uint8_t>& chunk = reads_[next_];
    size_t n = std::min(count, chunk.size() - offset_);
    if (n > 0) std::memcpy(buffer, chunk.data() + offset_, n);
    offset_ += n;
    if (offset_ == chunk.size()) {
      ++next_;
      offset_ = 0;
    }
    return static_cast<ssize_t>(n);
  }
  ssize_t writeDevice(const uint8_t* buffer, size_t count) override {
    written_.insert(written_.end(), buffer, buffer + count);
    return static_cast<ssize_t>(count);
  }

 private:
  // Any non-negative number marks the device open; it never reaches the OS.
  static constexpr int kScriptDescriptor = 0;
  std::vector<std::vector<uint8_t>> reads_;
  size_t next_ = 0;
  size_t offset_ = 0;
  std::vector<uint8_t> written_;
};
