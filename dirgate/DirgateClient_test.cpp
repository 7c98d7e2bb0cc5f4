/*
 * Covers option parsing, the check for required options and the exchange over a connected socket,
 * with no real daemon running. The parsing test passes its filled request on to
 * missingRequiredOption, so it also shows that the `given` flags link the two steps. For the
 * exchange, a second thread plays the daemon, since exchangeRequest returns only after the reply
 * has been read.
 */
#include "dirgate/DirgateClient.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

namespace {

// The pointers lead into the strings of `args`, so `args` must outlive the result and stay
// unchanged in size. They are writable because the parser overwrites passwords in place.
std::vector<char*> argvOf(std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  return argv;
}

TEST(DirgateClient, OptionsFillTheirFieldsAndPasswordsAreScrubbed) {
  std::vector<std::string> args{"dirgatec", "--user=jdoe",      "--pass",
                                "pw1",      "--searchpass=pw2", "--roattr=role"};
  std::vector<char*> argv = argvOf(args);
  ClientRequest request;
  EXPECT_EQ(parseClientOptions(static_cast<int>(args.size()), argv.data(), request), -1);
  EXPECT_EQ(request.values[FIELD_USER], "jdoe");
  EXPECT_EQ(request.values[FIELD_PASS], "pw1");
  EXPECT_EQ(request.values[FIELD_SEARCHPASS], "pw2");
  EXPECT_EQ(request.values[FIELD_ROATTR], "role");
  EXPECT_TRUE(request.given[FIELD_USER]);
  EXPECT_FALSE(request.given[FIELD_URI]);
  // The value of --pass is an argument of its own and is replaced whole; --searchpass shares its
  // argument with the value, so the option name stays.
  EXPECT_STREQ(argv[3], "***");
  EXPECT_STREQ(argv[4], "--searchpass=***");
  EXPECT_STREQ(missingRequiredOption(request), "\nError: missing search dn parameter");
}

TEST(DirgateClient, RequiredOptionsAreCheckedInTheirOrder) {
  ClientRequest request;
  const RequestField order[] = {FIELD_USER, FIELD_PASS,    FIELD_SEARCHDN, FIELD_SEARCHPASS,
                                FIELD_BASE, FIELD_UIDMASK, FIELD_URI};
  const char* lines[] = {"username", "password", "search dn", "search password",
                         "base dn",  "uid mask", "uri"};
  for (size_t i = 0; i < 7; ++i) {
    EXPECT_EQ(std::string(missingRequiredOption(request)),
              std::string("\nError: missing ") + lines[i] + " parameter");
    request.given[order[i]] = true;
  }
  EXPECT_EQ(missingRequiredOption(request), nullptr);
}

// The exchange over a connected pair: the daemon's side reads exactly the
// 14 lines and answers.
TEST(DirgateClient, ExchangeWritesFourteenLinesAndReadsTheReply) {
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  std::string received;
  std::thread daemon([&] {
    char buf[256];
    // Counting line feeds ends the loop after the 14th line, so the reply does not depend on the
    // client closing its side first.
    ssize_t n;
    while (std::count(received.begin(), received.end(), '\n') < REQUEST_FIELD_COUNT &&
           (n = ::read(pair[1], buf, sizeof buf)) > 0)
      received.append(buf, static_cast<size_t>(n));
    const char reply[] = "1\nadmins\n";
    EXPECT_EQ(::write(pair[1], reply, sizeof reply - 1), static_cast<ssize_t>(sizeof reply - 1));
    ::close(pair[1]);
  });
  ClientRequest request;
  request.values[FIELD_MODE] = "GROUP";
  request.values[FIELD_ROATTR] = "role";
  ClientReply reply;
  EXPECT_TRUE(exchangeRequest(pair[0], request, reply));
  // The thread fills `received` without a lock, so it must have ended before the text is compared.
  daemon.join();
  // The mode line and the 12 empty fields after it give 13 line feeds before the last field.
  EXPECT_EQ(received, "GROUP\n\n\n\n\n\n\n\n\n\n\n\n\nrole\n");
  EXPECT_EQ(reply.code, 1);
  EXPECT_EQ(reply.value, "admins\n");
}

}  // namespace
