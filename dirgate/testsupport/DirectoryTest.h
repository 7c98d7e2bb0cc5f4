// GoogleTest fixture for in-process tests against the two servers of
// TestDirectory (shared by the suite): each test writes the daemon's debug
// log to its own file, readable through log().
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "dirgate/DirgateLog.h"
#include "dirgate/testsupport/SharedDirectoryTest.h"

class DirectoryTest : public SharedDirectoryTest {
 protected:
  void SetUp() override {
    SharedDirectoryTest::SetUp();
    if (HasFatalFailure()) return;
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

  std::string logPath_;
};
