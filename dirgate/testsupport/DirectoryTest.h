// GoogleTest fixture for in-process tests against the two servers of
// TestDirectory: the servers run for the whole suite, and each test writes
// the daemon's debug log to its own file, readable through log().
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "dirgate/DirgateLog.h"
#include "dirgate/testsupport/TestDirectory.h"

class DirectoryTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    directory_ = new TestDirectory();
    startError_ = directory_->start() ? "" : directory_->error();
  }
  static void TearDownTestSuite() {
    delete directory_;
    directory_ = nullptr;
  }

  void SetUp() override {
    ASSERT_EQ(startError_, "");
    logPath_ = directory_->folder() + "/log-" + std::to_string(::getpid()) + ".txt";
    ::unlink(logPath_.c_str());
    ASSERT_TRUE(openDebugLog(logPath_));
    setDebugEnabled(true);
  }
  void TearDown() override {
    setDebugEnabled(false);
    closeDebugLog();
  }

  std::string log() const {
    std::ifstream in(logPath_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  static inline TestDirectory* directory_ = nullptr;
  static inline std::string startError_;
  std::string logPath_;
};
