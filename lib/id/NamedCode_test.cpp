// The value operations both named-code classes share: equality by class and
// code only, hash code, text, copies and setValue.
#include "lib/id/NamedCode.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <type_traits>

#include "lib/id/DeviceTypeIdentifier.h"
#include "lib/id/ProductionSite.h"
#include "lib/testsupport/ThrowsExactly.h"

namespace classlib {
namespace named_code_test {
namespace {

using testsupport::bytesOf;
using testsupport::throwsExactly;

// Empty fixture; it exists so that the typed tests below run once per class of the list, with
// TypeParam standing for that class.
template <class T>
class NamedCodeTest : public ::testing::Test {};

using NamedCodeClasses = ::testing::Types<DeviceTypeIdentifier, ProductionSite>;
// The trailing comma passes an empty variadic argument, which pedantic compilers want to see.
TYPED_TEST_SUITE(NamedCodeTest, NamedCodeClasses, );

TYPED_TEST(NamedCodeTest, EqualByClassAndCodeOnly) {
  // The first two differ in name alone, the first and third in code alone, so each comparison
  // tests one property.
  const TypeParam first("first", 0x20), second("second", 0x20), other("first", 0x21);
  EXPECT_TRUE(first.equals(&second)) << "names are not compared";
  EXPECT_FALSE(first.equals(&other));
  EXPECT_FALSE(first.equals(nullptr));
  using OtherClass = std::conditional_t<std::is_same_v<TypeParam, DeviceTypeIdentifier>,
                                        ProductionSite, DeviceTypeIdentifier>;
  // Same name and code in the sibling class: the dynamic_cast inside equals() yields null, so the
  // class alone decides.
  const OtherClass otherClass("first", 0x20);
  EXPECT_FALSE(first.equals(&otherClass));
  EXPECT_EQ(first.hashCode(), 0x20);
}

TYPED_TEST(NamedCodeTest, TextCopiesAndSetValue) {
  TypeParam entry("name", 7);
  const std::string className = bytesOf(entry.getClassName());
  EXPECT_EQ(bytesOf(entry.toString()), className + " [name]");
  // clone() returns a new object that the caller owns, typed as Object; the cast below proves its
  // real class.
  const std::unique_ptr<Object> cloned(entry.clone());
  const auto* clone = dynamic_cast<const TypeParam*>(cloned.get());
  ASSERT_NE(clone, nullptr);
  const TypeParam copy(entry);
  for (const TypeParam* c : {clone, &copy}) {
    EXPECT_NE(c, &entry);
    EXPECT_TRUE(c->equals(&entry));
    EXPECT_EQ(bytesOf(c->toString()), className + " [name]");
  }
  const TypeParam source("other", 9);
  entry.setValue(&source);
  EXPECT_EQ(bytesOf(entry.toString()), className + " [other]");
  EXPECT_EQ(entry.hashCode(), 9);
  EXPECT_TRUE(throwsExactly<NullPointerException>([&] { entry.setValue(nullptr); },
                                                  className + "::setValue"));
  // setValue() tests for null before it assigns, so the refused call leaves the 9 in place.
  EXPECT_EQ(entry.hashCode(), 9);
}

}  // namespace
}  // namespace named_code_test
}  // namespace classlib
