// Object: identity, hash codes, class names, text forms, stream output and
// clone, which differs between the builds.
#include "lib/lang/Object.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <utility>

#include "lib/lang/Exception.h"
#include "lib/testsupport/ThrowsExactly.h"

// At namespace scope outside the library, as the programs' own classes are.
class ObjectTestPlainDerived : public classlib::Object {};

struct TextMenu {
  class MenuException : public classlib::IoException {
   public:
    explicit MenuException(classlib::String message) : IoException(std::move(message)) {}
  };
};

namespace classlib {

// A class nested in a class of the library.
struct ObjectTestOuter {
  class Inner : public Object {};
};

namespace {

using testsupport::bytesOf;
using testsupport::throwsExactly;

// The address as a 32-bit unit would show it: modulo 2^32, signed.
std::string addressText(const void* address) {
  return std::to_string(
      static_cast<int32_t>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address))));
}

// Keeps what is written and counts the flushes.
class FlushCountingBuffer : public std::stringbuf {
 public:
  int flushes = 0;

 protected:
  int sync() override {
    ++flushes;
    return std::stringbuf::sync();
  }
};

TEST(Object, EqualsOnlyItself) {
  const Object object;
  const Object other;
  EXPECT_TRUE(object.equals(&object));
  EXPECT_FALSE(object.equals(&other));
  EXPECT_FALSE(object.equals(nullptr));
}

TEST(Object, HashCodeIsTheAddressOnEveryCall) {
  const Object object;
  EXPECT_EQ(std::to_string(object.hashCode()), addressText(&object));
  EXPECT_EQ(object.hashCode(), object.hashCode());
}

TEST(Object, ClassNameIsThatOfTheDynamicClass) {
  const Object object;
  const NullPointerException npe("x");
  const String text("x");
  const ObjectTestPlainDerived derived;
  const TextMenu::MenuException nested("x");
  const ObjectTestOuter::Inner nestedInLibrary;
  const struct {
    const Object& object;
    const char* name;
  } cases[] = {
      {object, "Object"},
      {npe, "NullPointerException"},
      {text, "String"},
      {derived, "ObjectTestPlainDerived"},
      {nested, "N8TextMenu13MenuExceptionE"},
      {nestedInLibrary, "N15ObjectTestOuter5InnerE"},
  };
  for (const auto& c : cases) EXPECT_EQ(bytesOf(c.object.getClassName()), c.name);
}

TEST(Object, TextIsClassNameAtSignAndAddress) {
  const Object object;
  const ObjectTestPlainDerived derived;
  EXPECT_EQ(bytesOf(object.toString()), "Object@" + addressText(&object));
  EXPECT_EQ(bytesOf(derived.toString()), "ObjectTestPlainDerived@" + addressText(&derived));
}

TEST(Object, StreamOutputWritesNullOrTheTextAndFlushes) {
  FlushCountingBuffer buffer;
  std::ostream out(&buffer);
  const Object object;

  out << static_cast<const Object*>(nullptr);
  EXPECT_EQ(buffer.str(), "null");
  EXPECT_EQ(buffer.flushes, 1);

  out << object;
  EXPECT_EQ(buffer.str(), "null" + bytesOf(object.toString()));
  EXPECT_EQ(buffer.flushes, 2);

  buffer.str("");
  out << String();                      // nothing to write, flushed all the same
  out << (String("ab") + '\0' + "cd");  // up to the first NUL byte
  out << static_cast<const String*>(nullptr);
  EXPECT_EQ(buffer.str(), "abnull");
  EXPECT_EQ(buffer.flushes, 5);
}

TEST(Object, CloneDependsOnTheBuild) {
  const Object object;
  const ObjectTestPlainDerived derived;
  if (kMenuBuild) {
    const char* message = "Object::clone: usupported operation";
    EXPECT_TRUE(throwsExactly<RuntimeException>([&] { delete object.clone(); }, message));
    EXPECT_TRUE(throwsExactly<RuntimeException>([&] { delete derived.clone(); }, message));
  } else {
    // A new plain Object, whatever the receiver's class.
    const std::unique_ptr<Object> copy(derived.clone());
    EXPECT_NE(copy.get(), &derived);
    EXPECT_EQ(bytesOf(copy->getClassName()), "Object");
  }
}

}  // namespace
}  // namespace classlib
