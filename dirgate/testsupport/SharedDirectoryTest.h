// GoogleTest fixture whose tests share the two servers of TestDirectory:
// started once for the whole suite, so each test checks only that they came
// up.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "dirgate/testsupport/TestDirectory.h"

class SharedDirectoryTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    directory_ = new TestDirectory();
    startError_ = directory_->start() ? "" : directory_->error();
  }
  static void TearDownTestSuite() {
    delete directory_;
    directory_ = nullptr;
  }

  void SetUp() override { ASSERT_EQ(startError_, ""); }

  static inline TestDirectory* directory_ = nullptr;
  static inline std::string startError_;
};
