// Test helper: a LinkStatus that records what it is told, one line each
// ("set 130", "clear 130", "keep 133 on", "keep 133 off"), from any thread.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "matrixapp/switching/LinkStatus.h"

class RecordingLinkStatus : public LinkStatus {
 public:
  bool setPortConnectedStatus(PortNumber port, const Uid&) override {
    note("set " + std::to_string(port));
    return true;
  }
  bool clearPortConnectedStatus(PortNumber port) override {
    note("clear " + std::to_string(port));
    return true;
  }
  void setKeepPolling(PortNumber port, bool on) override {
    note("keep " + std::to_string(port) + (on ? " on" : " off"));
  }

  std::vector<std::string> lines() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return lines_;
  }
  void clear() {
    std::lock_guard<std::mutex> hold(mutex_);
    lines_.clear();
  }

 private:
  void note(std::string line) {
    std::lock_guard<std::mutex> hold(mutex_);
    lines_.push_back(std::move(line));
  }

  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};
