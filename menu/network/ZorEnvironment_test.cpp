// The boot environment through the simulated unit's nvdata stand-in: the
// argument vector as logged, an empty value, a value with blanks and shell
// characters as one argument, and the exit statuses that count as failure.
#include "menu/network/ZorEnvironment.h"

#include <gtest/gtest.h>

#include <string>

#include "lib/testsupport/ThrowsExactly.h"
#include "platform/TestUnit.h"

namespace zor_environment_test {
namespace {

using classlib::testsupport::throwsExactly;

TEST(ZorEnvironmentTest, RunsNvdataWithOneArgumentAWord) {
  platform::TestUnit unit;
  ZorEnvironment::put("ipaddr", "192.168.1.20");
  ZorEnvironment::put("gatewayip", "");
  ZorEnvironment::put("note", "a b;$(reboot)");
  EXPECT_EQ(unit.readFile("var/log/commands.log"),
            "/usr/sbin/nvdata setenv ipaddr 192.168.1.20\n"
            "/usr/sbin/nvdata setenv gatewayip\n"
            "/usr/sbin/nvdata setenv note 'a b;$(reboot)'\n");
}

TEST(ZorEnvironmentTest, OnlyAProgramThatCannotRunIsAFailure) {
  for (const char* status : {"1", "2", "126"}) {
    platform::TestUnit unit{{"command_status_nvdata", status}};
    ZorEnvironment::put("netmask", "255.255.255.0");
  }
  platform::TestUnit unit{{"command_status_nvdata", "127"}};
  EXPECT_TRUE(throwsExactly<classlib::IoException>(
      [] { ZorEnvironment::put("netmask", "255.255.255.0"); }, "ZorEnvironment::put"));
}

}  // namespace
}  // namespace zor_environment_test
