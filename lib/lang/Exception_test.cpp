// The exception tree: messages, text forms of either build, which handlers
// catch which class, and ownership of the message.
#include "lib/lang/Exception.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lib/testsupport/ThrowsExactly.h"

namespace classlib {
namespace {

using testsupport::bytesOf;
using testsupport::ThrownRoot;

// True when a handler for Catch* takes what `thrower` throws; whatever it
// throws is deleted.
template <typename Catch>
bool caughtAs(const std::function<void()>& thrower) {
  // A pointer handler also takes pointers to derived classes. What the inner handler does not
  // match travels on to the outer one, which frees it and lets the function return false. A
  // thrower that throws nothing gives false as well.
  try {
    try {
      thrower();
    } catch (Catch* caught) {
      delete caught;
      return true;
    }
  } catch (ThrownRoot* other) {
    delete other;
  }
  return false;
}

// One row of the table: a class, a way to throw it, and whether a handler for each of four bases
// must take it. Exception has no flag because it must take every row.
struct Thrown {
  const char* name;
  // A callable and not a ready-made object, since each check needs a fresh throw: the object
  // caught before has been deleted.
  std::function<void()> thrower;
  bool runtime;
  bool io;
  bool indexOutOfBounds;
  bool illegalArgument;
};

// Every class of the tree with the handlers that must take it. The message
// is long enough to live on the heap, so a leaked one shows.
const char kMessage[] = "PrintStream::init: a message of some length";

// The flags are positional, in the order runtime, io, indexOutOfBounds, illegalArgument. A new
// exception class needs a row here to be covered by the tests that loop over this table.
std::vector<Thrown> everyException() {
  return {
      {"Exception", [] { throw new Exception(kMessage); }, false, false, false, false},
      {"RuntimeException", [] { throw new RuntimeException(kMessage); }, true, false, false, false},
      {"InterruptedException", [] { throw new InterruptedException(kMessage); }, false, false,
       false, false},
      {"IllegalArgumentException", [] { throw new IllegalArgumentException(kMessage); }, true,
       false, false, true},
      {"NumberFormatException", [] { throw new NumberFormatException(kMessage); }, true, false,
       false, true},
      {"IllegalStateException", [] { throw new IllegalStateException(kMessage); }, true, false,
       false, false},
      {"IllegalThreadStateException", [] { throw new IllegalThreadStateException(kMessage); }, true,
       false, false, false},
      {"IndexOutOfBoundsException", [] { throw new IndexOutOfBoundsException(kMessage); }, true,
       false, true, false},
      {"StringIndexOutOfBoundsException",
       [] { throw new StringIndexOutOfBoundsException(kMessage); }, true, false, true, false},
      {"NoSuchElementException", [] { throw new NoSuchElementException(kMessage); }, true, false,
       false, false},
      {"NullPointerException", [] { throw new NullPointerException(kMessage); }, true, false, false,
       false},
      {"SecurityException", [] { throw new SecurityException(kMessage); }, true, false, false,
       false},
      {"IoException", [] { throw new IoException(kMessage); }, true, true, false, false},
      {"EofException", [] { throw new EofException(kMessage); }, true, true, false, false},
      {"InterruptedIoException", [] { throw new InterruptedIoException(kMessage); }, true, true,
       false, false},
  };
}

TEST(Exception, EveryClassIsCaughtByItsBasesOnly) {
  for (const Thrown& t : everyException()) {
    SCOPED_TRACE(t.name);
    EXPECT_TRUE(caughtAs<Exception>(t.thrower));
    // InterruptedException derives directly from Exception, so this handler must let it pass,
    // while InterruptedIoException is taken both here and as an IoException.
    EXPECT_EQ(caughtAs<RuntimeException>(t.thrower), t.runtime);
    EXPECT_EQ(caughtAs<IoException>(t.thrower), t.io);
    EXPECT_EQ(caughtAs<IndexOutOfBoundsException>(t.thrower), t.indexOutOfBounds);
    EXPECT_EQ(caughtAs<IllegalArgumentException>(t.thrower), t.illegalArgument);
  }
}

TEST(Exception, CaughtObjectKeepsItsClassAndMessage) {
  for (const Thrown& t : everyException()) {
    SCOPED_TRACE(t.name);
    try {
      t.thrower();
      // Reached only when the thrower returns normally; the failure is recorded and the loop goes
      // on with the next class.
      ADD_FAILURE() << "nothing thrown";
    } catch (Exception* caught) {
      // Takes ownership before the checks, so the object is freed at the end of the handler;
      // `caught` stays valid until then.
      const std::unique_ptr<Exception> owned(caught);  // deleted through the base
      // The static type is Exception, yet the name must be that of the class actually thrown.
      EXPECT_EQ(bytesOf(caught->getClassName()), t.name);
      EXPECT_EQ(bytesOf(caught->getMessage()), kMessage);
    }
  }
}

TEST(Exception, TextFormDependsOnTheBuild) {
  const NullPointerException npe("PrintStream::init");
  EXPECT_EQ(bytesOf(npe.getMessage()), "PrintStream::init");
  // The application build puts "message: " before the text inside the braces; the menu build shows
  // the text alone.
  EXPECT_EQ(bytesOf(npe.toString()), kAppBuild ? "NullPointerException {message: PrintStream::init}"
                                               : "NullPointerException {PrintStream::init}");
  const IoException io("File::exists");
  EXPECT_EQ(bytesOf(io.toString()),
            kAppBuild ? "IoException {message: File::exists}" : "IoException {File::exists}");
}

TEST(Exception, EmptyMessageShowsEmptyBraces) {
  // The default constructors leave the message empty, and the braces must then stay empty in both
  // builds, without the "message: " label.
  EXPECT_EQ(bytesOf(RuntimeException().toString()), "RuntimeException {}");
  EXPECT_EQ(bytesOf(Exception().toString()), "Exception {}");
  EXPECT_EQ(bytesOf(IoException().toString()), "IoException {}");
  EXPECT_EQ(bytesOf(IllegalStateException(String("")).toString()), "IllegalStateException {}");
  EXPECT_TRUE(Exception().getMessage().isEmpty());
}

TEST(Exception, CopyHasItsOwnMessage) {
  auto original = std::make_unique<EofException>(kMessage);
  const EofException copy(*original);
  // The original is destroyed before the copy is read, so a copy that merely pointed at the
  // original's text would now refer to freed memory.
  original.reset();
  EXPECT_EQ(bytesOf(copy.getMessage()), kMessage);
}

}  // namespace
}  // namespace classlib
