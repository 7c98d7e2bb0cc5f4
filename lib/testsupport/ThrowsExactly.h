// Test helpers of the class library's unit tests.
//
// throwsExactly<E>(call, message) runs `call` and succeeds when it throws,
// by pointer, an object whose dynamic class is exactly E and whose message
// is `message`. Whatever library exception it throws is deleted here, as
// the library's callers must do: under LeakSanitizer a thrower that leaks
// or keeps a second owner of the object shows. A subclass of E does not
// pass.
//
//   EXPECT_TRUE(throwsExactly<NullPointerException>([] { String(nullptr); },
//                                                   "String::<init>(const char *)"));
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>

#include "lib/lang/Exception.h"

namespace classlib::testsupport {

// The bytes of a String, NUL bytes included, for comparisons and messages.
inline std::string bytesOf(const String& text) {
  return std::string(text.toCharArray().get(), static_cast<size_t>(text.length()));
}

#if CLASSLIB_APP
using ThrownRoot = Throwable;
#else
using ThrownRoot = Exception;
#endif

template <typename E, typename Call>
::testing::AssertionResult throwsExactly(Call&& call, const std::string& message) {
  try {
    call();
  } catch (ThrownRoot* thrown) {
    const std::unique_ptr<ThrownRoot> owned(thrown);
    const std::string actual = bytesOf(thrown->toString());
    if (typeid(*thrown) != typeid(E)) {
      return ::testing::AssertionFailure() << "threw " << actual << ", not a " << typeid(E).name();
    }
    if (bytesOf(thrown->getMessage()) != message) {
      return ::testing::AssertionFailure()
             << "threw " << actual << ", expected message \"" << message << "\"";
    }
    return ::testing::AssertionSuccess();
  } catch (...) {
    return ::testing::AssertionFailure() << "threw something other than a library exception";
  }
  return ::testing::AssertionFailure() << "threw nothing";
}

}  // namespace classlib::testsupport
