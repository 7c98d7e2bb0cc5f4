// The application build's root: Throwable above Exception and Error.
#include "lib/app/Throwable.h"

#include <gtest/gtest.h>

#include <memory>

#include "lib/app/Error.h"
#include "lib/lang/Exception.h"
#include "lib/testsupport/ThrowsExactly.h"

namespace classlib {
namespace {

using testsupport::bytesOf;

// toString() is inherited, yet the Error prints as "Error" because getClassName() answers for the
// object's own class.
TEST(Throwable, TextFormNamesTheMessage) {
  EXPECT_EQ(bytesOf(Throwable("Thread::start").toString()), "Throwable {message: Thread::start}");
  EXPECT_EQ(bytesOf(Throwable().toString()), "Throwable {}");
  EXPECT_EQ(bytesOf(Error("Sys::exit").toString()), "Error {message: Sys::exit}");
}

// Exceptions are thrown as heap pointers, so handlers match by pointer conversion. Error* converts
// to Throwable* but not to Exception*, hence the inner handler is passed over.
TEST(Throwable, ErrorPassesHandlersOfExceptionToThoseOfThrowable) {
  bool caughtAsException = false;
  bool caughtAsThrowable = false;
  try {
    try {
      throw new Error("Thread::run: an error");
    } catch (Exception* e) {
      delete e;
      caughtAsException = true;
    }
  } catch (Throwable* t) {
    // The handler that catches the pointer owns it and must delete it.
    const std::unique_ptr<Throwable> owned(t);
    caughtAsThrowable = true;
    EXPECT_EQ(bytesOf(t->getClassName()), "Error");
  }
  EXPECT_FALSE(caughtAsException);
  EXPECT_TRUE(caughtAsThrowable);
}

// An InterruptedIoException* converts to Throwable*, and its message is still readable through the
// root type.
TEST(Throwable, CatchesEveryException) {
  try {
    throw new InterruptedIoException("DataLink::read: time-out");
  } catch (Throwable* t) {
    const std::unique_ptr<Throwable> owned(t);
    EXPECT_EQ(bytesOf(t->getMessage()), "DataLink::read: time-out");
  }
}

}  // namespace
}  // namespace classlib
