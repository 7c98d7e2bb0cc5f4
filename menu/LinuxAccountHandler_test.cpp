// The account file: the worked example read and written back byte for byte,
// field and line rules, missing and foreign files, duplicate and broken
// lines; changes that rewrite the file once (the administrator's line moves
// to the end) and leave file and picture alike when the rewrite fails;
// crypting and verifying in the traditional form, salts, and the account's
// print without its password.
#include "menu/LinuxAccountHandler.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <memory>
#include <string>

#include "lib/testsupport/FileFixtures.h"
#include "lib/testsupport/ThrowsExactly.h"
#include "menu/ZorAdminAccount.h"
#include "platform/TestUnit.h"

namespace linux_account_handler_test {
namespace {

using classlib::IoException;
using classlib::NumberFormatException;
using classlib::RuntimeException;
using classlib::SecurityException;
using classlib::String;
using classlib::testsupport::bytesOf;
using classlib::testsupport::readFile;
using classlib::testsupport::throwsExactly;
using classlib::testsupport::writeFile;
using platform::FaultOp;

// The two lines in exactly the form the handler writes them, so they serve both as input and as
// the expected bytes after a rewrite. The second equals a default ZorAdminAccount, whose crypted
// password is empty.
const std::string kRootLine = "root:x:0:0:root:/root:/bin/sh\n";
const std::string kAdminLine = "admin::500:500:administrator account:/home/admin:/usr/bin/menu\n";

// The fields of an entry as one text, for comparisons.
std::string fieldsOf(const LinuxAccount* account) {
  // A missing entry becomes a text that differs from any entry's fields, so a failed lookup shows
  // as an unequal comparison and no null pointer is followed.
  if (account == nullptr) return "(none)";
  // The fields are joined here because toString() masks the crypted password. The '|' keeps empty
  // fields visible: "a::0:0:::" gives "a||0|0|||".
  return bytesOf(account->getLoginName() + "|" + account->getCryptedPassword() + "|" +
                 account->getUserId() + "|" + account->getGroupId() + "|" +
                 account->getGeneralInfo() + "|" + account->getHomeDirectory() + "|" +
                 account->getShell());
}

// "ab" is a valid salt, so an empty result can only mean that this build has no working crypt.
// Tests that need real crypting skip themselves on it.
bool cryptWorks() { return !LinuxAccountHandler::crypt("x", "ab").isEmpty(); }

class LinuxAccountHandlerTest : public ::testing::Test {
 protected:
  // The place of "/etc/passwd" in the unit's own folder. Fault rules name the file by its path on
  // the unit instead, as in "/etc/passwd+".
  std::string passwd() const { return unit_.file("etc/passwd"); }
  void writePasswd(const std::string& text) const { writeFile(passwd(), text); }

  // Each test has a fixture of its own and so starts with a new unit. A password file exists only
  // once the test writes one.
  platform::TestUnit unit_;
};

TEST_F(LinuxAccountHandlerTest, ReadsAndRewritesTheWorkedExample) {
  // The input mixes a comment, an empty line, leading and trailing blanks and a carriage return
  // before the line feed. Only the two entries may survive the reading.
  writePasswd(kRootLine + "# the system's own accounts\n\n" +
              "  admin::500:500:administrator account:/home/admin:/usr/bin/menu  \r\n");
  LinuxAccountHandler handler;
  EXPECT_EQ(fieldsOf(handler.getAccount("root")), "root|x|0|0|root|/root|/bin/sh");
  EXPECT_EQ(fieldsOf(handler.getAccount("admin")),
            "admin||500|500|administrator account|/home/admin|/usr/bin/menu");

  // The replacement has the same fields as the entry and that entry is already last, so any
  // difference in the file comes from the rewrite itself: the comment, the empty line and the
  // outer blanks disappear.
  handler.replaceAccount(ZorAdminAccount());
  EXPECT_EQ(readFile(passwd()), kRootLine + kAdminLine);
}

TEST_F(LinuxAccountHandlerTest, ReadsFieldsByTheLineRules) {
  // Every line has the login name "a", so one lookup serves the whole table. In the third, the
  // group id 4294967295 is 2^32 - 1 and comes back as -1, the same 32 bits read as a signed
  // number.
  const struct {
    const char* line;
    const char* fields;
  } lines[] = {
      {"a::0:0:::", "a||0|0|||"},
      {"a:b:1:2:c:d:e:f:g", "a|b|1|2|c|d|e"},          // beyond the seventh: ignored
      {"a:b:-1:4294967295", "a|b|-1|-1|||"},           // missing fields: empty
      {"\ta:b:3:4:c d:/e:/f\t", "a|b|3|4|c d|/e|/f"},  // trimmed
      {"a:b:3:4:#c:d:e", "a|b|3|4|#c|d|e"},            // only a leading "#" comments
  };
  for (const auto& line : lines) {
    writePasswd(std::string(line.line) + "\n");
    // A new handler for each line: it reads the file in its constructor, so nothing of the
    // previous line can remain.
    LinuxAccountHandler handler;
    EXPECT_EQ(fieldsOf(handler.getAccount("a")), line.fields) << line.line;
  }
}

TEST_F(LinuxAccountHandlerTest, ABrokenLineEndsTheReadingAndKeepsTheLinesBeforeIt) {
  const struct {
    const char* second;
    std::function<bool(LinuxAccountHandler&)> fails;
  } broken[] = {
      {"a:b\n",
       [](LinuxAccountHandler& h) {
         // "a:b" ends before the user id. The absent field reaches parseInt as null, which gives
         // another message than a text that is no number.
         return throwsExactly<NumberFormatException>([&] { h.updateMap(); },
                                                     "Integer::parseInt: null");
       }},
      {"a:b:x:1:::\n",
       [](LinuxAccountHandler& h) {
         return throwsExactly<NumberFormatException>([&] { h.updateMap(); },
                                                     "Integer::parseInt: not a digit");
       }},
      {"root:y:1:1:::\n",
       [](LinuxAccountHandler& h) {
         // The login name alone decides: this line differs from the first root entry in password
         // and ids and is still refused.
         return throwsExactly<RuntimeException>([&] { h.updateMap(); },
                                                "LinuxAccountHandler::addAccountToMap");
       }},
  };
  for (const auto& line : broken) {
    // The handler is built on an empty file so that its constructor succeeds. Were the broken line
    // already there, the constructor would throw and leave no object whose remaining entries could
    // be looked at.
    writePasswd("");
    LinuxAccountHandler handler;
    // NOLINTNEXTLINE(performance-inefficient-string-concatenation): the file read as it stands
    writePasswd(kRootLine + line.second + kAdminLine);
    EXPECT_TRUE(line.fails(handler)) << line.second;
    // For the repeated root line this also shows that the first entry wins: the password is still
    // "x", not "y".
    EXPECT_EQ(fieldsOf(handler.getAccount("root")), "root|x|0|0|root|/root|/bin/sh");
    // The administrator's line is well formed but stands after the broken one, so it is not
    // reached.
    EXPECT_FALSE(handler.containsAccount("admin"));
  }
}

TEST_F(LinuxAccountHandlerTest, WithoutAFileTheFirstAddCreatesIt) {
  // No file was written, and a missing file counts as an empty one, so construction succeeds.
  LinuxAccountHandler handler;
  EXPECT_FALSE(handler.containsAccount("admin"));
  handler.addAccount(ZorAdminAccount());
  EXPECT_EQ(readFile(passwd()), kAdminLine);
  EXPECT_TRUE(throwsExactly<RuntimeException>([&] { handler.addAccount(ZorAdminAccount()); },
                                              "LinuxAccountHandler::addAccountToMap"));
  // The refused second add must leave a single administrator line, since the duplicate is found
  // before the file is written.
  EXPECT_EQ(readFile(passwd()), kAdminLine);
}

TEST_F(LinuxAccountHandlerTest, ReplacingAnEntryMovesItLastInOneRewrite) {
  writePasswd(kAdminLine + kRootLine + "bin:*:2:2:bin:/bin:/bin/false\n");
  LinuxAccountHandler handler;
  ZorAdminAccount admin;
  admin.setCryptedPassword("abJnggxhB/yWI");
  // Any step between with no administrator line fails the rewrite.
  unit_.faults().add({FaultOp::Rename, "/etc/passwd+", 0, 1, -1, EIO});
  // A rewrite ends by renaming "/etc/passwd+" over the old file, and the fault lets one rename
  // pass. Removing and then adding the entry in two rewrites would throw at the second.
  handler.replaceAccount(admin);
  // The administrator goes from first to last, while root and bin keep their order relative to
  // each other.
  EXPECT_EQ(readFile(passwd()),
            kRootLine + "bin:*:2:2:bin:/bin:/bin/false\n" +
                "admin:abJnggxhB/yWI:500:500:administrator account:/home/admin:/usr/bin/menu\n");
  EXPECT_EQ(bytesOf(handler.getAccount("admin")->getCryptedPassword()), "abJnggxhB/yWI");
}

TEST_F(LinuxAccountHandlerTest, AFailedRewriteLeavesFileAndPictureAsTheyWere) {
  const std::string old = kRootLine + kAdminLine;
  writePasswd(old);
  LinuxAccountHandler handler;
  // The fault hits the new file while it is being written, before it could replace the old one. It
  // stays in force for both changes below, until it is cleared.
  unit_.faults().add({FaultOp::Write, "/etc/passwd+", 0, 0, -1, ENOSPC});
  ZorAdminAccount admin;
  admin.setCryptedPassword("abJnggxhB/yWI");
  EXPECT_TRUE(throwsExactly<SecurityException>(
      [&] { handler.replaceAccount(admin); },
      "LinuxAccountHandler::updateFile: cannot write password file"));
  // Only the login name is set. The entry is otherwise default, which is enough to tell whether a
  // failed add leaves it in the picture.
  LinuxAccount other;
  other.setLoginName("other");
  EXPECT_TRUE(throwsExactly<SecurityException>(
      [&] { handler.addAccount(other); },
      "LinuxAccountHandler::updateFile: cannot write password file"));

  EXPECT_EQ(readFile(passwd()), old);
  EXPECT_EQ(fieldsOf(handler.getAccount("admin")),
            "admin||500|500|administrator account|/home/admin|/usr/bin/menu");
  EXPECT_FALSE(handler.containsAccount("other"));
  // The same handler is used again after the fault is gone. A correct file now proves that the
  // failures left no half-made change in the picture: "other" must not turn up in it.
  unit_.faults().clear();
  handler.replaceAccount(admin);
  EXPECT_EQ(
      readFile(passwd()),
      kRootLine + "admin:abJnggxhB/yWI:500:500:administrator account:/home/admin:/usr/bin/menu\n");
}

TEST_F(LinuxAccountHandlerTest, AFileOutOfReachOrOfAnotherKindIsRefused) {
  // A directory in place of the file exists but is not a regular file, so it is refused, unlike a
  // missing one.
  ASSERT_EQ(::mkdir(passwd().c_str(), 0755), 0);
  EXPECT_TRUE(throwsExactly<IoException>([] { LinuxAccountHandler handler; },
                                         "LinuxAccountHandler::updateMap: invalid password file"));
  ASSERT_EQ(::rmdir(passwd().c_str()), 0);

  // Built while nothing is at the path, so reading succeeds with no entries and the failure below
  // comes from the writing side.
  LinuxAccountHandler handler;
  ASSERT_EQ(::mkdir(passwd().c_str(), 0755), 0);
  EXPECT_TRUE(throwsExactly<IoException>([&] { handler.addAccount(ZorAdminAccount()); },
                                         "LinuxAccountHandler::updateFile: invalid password file"));
  EXPECT_FALSE(handler.containsAccount("admin"));
  ASSERT_EQ(::rmdir(passwd().c_str()), 0);

  writePasswd(kRootLine);
  for (const FaultOp op : {FaultOp::Open, FaultOp::Read}) {
    // Removes the rule of the previous round, so that the read case is not decided by a fault on
    // opening. Both faults must give the same exception and text.
    unit_.faults().clear();
    unit_.faults().add({op, "/etc/passwd", 0, 0, 1, EACCES});
    EXPECT_TRUE(throwsExactly<SecurityException>(
        [] { LinuxAccountHandler handler; },
        "LinuxAccountHandler::passwordFileToString: cannot read password file"));
  }
}

TEST_F(LinuxAccountHandlerTest, VerifiesAgainstTheStoredCryptedPassword) {
  if (!cryptWorks()) GTEST_SKIP() << "no crypt in this build";
  // The result begins with its salt "ab", which is where verifyPassword() finds the salt for
  // crypting the candidate.
  const String stored = LinuxAccountHandler::crypt("secret", "ab");
  // Three stored forms: a full crypted password, one of a single character, and an empty one.
  writePasswd("admin:" + bytesOf(stored) + ":500:500:::\nshort:x:1:1:::\nnone::2:2:::\n");
  LinuxAccountHandler handler;
  EXPECT_TRUE(handler.verifyPassword("admin", "secret"));
  EXPECT_FALSE(handler.verifyPassword("admin", "secreT"));
  EXPECT_FALSE(handler.verifyPassword("admin", ""));
  EXPECT_FALSE(handler.verifyPassword("nobody", "secret"));
  // Stored passwords shorter than a salt verify nothing, and throw nothing.
  EXPECT_FALSE(handler.verifyPassword("short", "x"));
  // An empty stored password does not match an empty clear one: an account without a password
  // cannot be verified at all.
  EXPECT_FALSE(handler.verifyPassword("none", ""));
}

TEST_F(LinuxAccountHandlerTest, CryptsInTheTraditionalForm) {
  if (!cryptWorks()) GTEST_SKIP() << "no crypt in this build";
  // The salt uses the two characters of the alphabet that are neither letters nor digits.
  const String crypted = LinuxAccountHandler::crypt("secret", "./");
  EXPECT_TRUE(LinuxAccountHandler::isCryptedPassword(crypted)) << bytesOf(crypted);
  EXPECT_TRUE(crypted.startsWith("./"));
  // Same password and salt must give the same text, or verifying could not work. The next two
  // lines change only the order of the salt characters, then only the case of one letter.
  EXPECT_EQ(bytesOf(LinuxAccountHandler::crypt("secret", "./")), bytesOf(crypted));
  EXPECT_NE(bytesOf(LinuxAccountHandler::crypt("secret", "/.")), bytesOf(crypted));
  EXPECT_NE(bytesOf(LinuxAccountHandler::crypt("secreT", "./")), bytesOf(crypted));
  // A salt the system refuses gives nothing, never its failure text.
  EXPECT_EQ(bytesOf(LinuxAccountHandler::crypt("secret", "a-")), "");
  EXPECT_EQ(bytesOf(LinuxAccountHandler::crypt("secret", "")), "");

  // Salts are random, so several are drawn. One draw could miss a character outside the alphabet.
  for (int i = 0; i < 20; ++i) {
    const String salt = LinuxAccountHandler::makeSalt();
    EXPECT_TRUE(LinuxAccountHandler::isValidSalt(salt)) << bytesOf(salt);
  }
}

TEST(LinuxAccountHandlerTexts, TellsSaltsAndCryptedPasswordsByTheAlphabet) {
  for (const char* valid : {"ab", "./", "Z9"}) EXPECT_TRUE(LinuxAccountHandler::isValidSalt(valid));
  for (const char* invalid : {"", "a", "abc", "a-", "a:", "\xff\xff"})
    EXPECT_FALSE(LinuxAccountHandler::isValidSalt(invalid)) << invalid;
  EXPECT_TRUE(LinuxAccountHandler::isCryptedPassword("abJnggxhB/yWI"));
  // One character short, one too long, then 13 characters with a wrong one among them. A ':' or a
  // line feed would split the entry when the file is read back.
  for (const char* invalid : {"abJnggxhB/yW", "abJnggxhB/yWIx", "abJnggx:B/yWI", "abJnggxhB/yW\n",
                              "ab\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff"})
    EXPECT_FALSE(LinuxAccountHandler::isCryptedPassword(invalid)) << invalid;
  // The length is given explicitly: taken as a plain C string, the text would end at the NUL and
  // only repeat the 12-character case.
  EXPECT_FALSE(LinuxAccountHandler::isCryptedPassword(String("abJnggxhB/yW\0", 13)));
}

TEST(LinuxAccountTexts, APrintShowsNoPasswordAndACopyIsDeep) {
  ZorAdminAccount admin;
  admin.setCryptedPassword("abJnggxhB/yWI");
  // The mask has a fixed width, and the print of an empty account below shows it too, so it does
  // not tell whether a password is set.
  EXPECT_EQ(bytesOf(admin.toString()),
            "ZorAdminAccount [loginName=admin, cryptedPassword=****, userId=500, groupId=500, "
            "generalInfo=administrator account, homeDirectory=/home/admin, shell=/usr/bin/menu]");
  // clone() hands over a new object that the caller owns. Clearing the original's password
  // afterwards must not reach it.
  std::unique_ptr<LinuxAccount> copy(admin.clone());
  admin.setCryptedPassword("");
  EXPECT_EQ(bytesOf(copy->getCryptedPassword()), "abJnggxhB/yWI");
  EXPECT_EQ(bytesOf(LinuxAccount().toString()),
            "LinuxAccount [loginName=, cryptedPassword=****, userId=-1, groupId=-1, "
            "generalInfo=, homeDirectory=, shell=]");
}

}  // namespace
}  // namespace linux_account_handler_test
