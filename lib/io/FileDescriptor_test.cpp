// FileDescriptor and NativeFileDescriptor: what counts as valid, comparison
// across the two classes, text forms and the three standard descriptors.
#include "lib/io/FileDescriptor.h"

#include <gtest/gtest.h>

#include "lib/io/NativeFileDescriptor.h"
#include "lib/testsupport/ThrowsExactly.h"

namespace classlib {
namespace {

using testsupport::bytesOf;

TEST(FileDescriptor, EveryNumberButMinusOneIsValid) {
  EXPECT_FALSE(FileDescriptor().valid());
  EXPECT_FALSE(NativeFileDescriptor().valid());
  EXPECT_TRUE(FileDescriptor(0).valid());
  // valid() compares with -1 and not with the sign, so -2 counts as a descriptor.
  EXPECT_TRUE(FileDescriptor(-2).valid());
  NativeFileDescriptor native;
  native.setNativeHandle(7);
  EXPECT_TRUE(native.valid());
  EXPECT_EQ(native.getNativeHandle(), 7);
  const NativeFileDescriptor copy(FileDescriptor(9));
  EXPECT_EQ(copy.getNativeHandle(), 9);
}

TEST(FileDescriptor, EqualByNumberWhateverTheDescriptorClass) {
  NativeFileDescriptor native;
  native.setNativeHandle(3);
  const FileDescriptor plain(3);
  // Asked in both directions, since a derived descriptor must equal a plain one and the other way
  // round; equal objects must then hash alike.
  EXPECT_TRUE(plain.equals(&native));
  EXPECT_TRUE(native.equals(&plain));
  EXPECT_EQ(plain.hashCode(), native.hashCode());
  EXPECT_FALSE(plain.equals(nullptr));
  const FileDescriptor other(4);
  EXPECT_FALSE(plain.equals(&other));
  // Neither null nor an object of another class survives the cast in equals(), so a String reading
  // "3" is unequal although its text matches the number.
  const String three("3");
  EXPECT_FALSE(plain.equals(&three));
}

TEST(FileDescriptor, TextNamesTheClassAndTheNumber) {
  EXPECT_EQ(bytesOf(FileDescriptor(3).toString()), "FileDescriptor [nativeHandle=3]");
  NativeFileDescriptor native;
  native.setNativeHandle(7);
  // The derived class must show its own name in front of the same bracketed form.
  EXPECT_EQ(bytesOf(native.toString()), "NativeFileDescriptor [nativeHandle=7]");
  EXPECT_EQ(bytesOf(FileDescriptor().toString()), "FileDescriptor [nativeHandle=-1]");
}

TEST(FileDescriptor, StandardDescriptorsAreTheFirstThree) {
  // Written as plain numbers because the system fixes them: 0 is input, 1 output and 2 error in
  // every process.
  EXPECT_EQ(FileDescriptor::standardInput.getNativeHandle(), 0);
  EXPECT_EQ(FileDescriptor::standardOutput.getNativeHandle(), 1);
  EXPECT_EQ(FileDescriptor::standardError.getNativeHandle(), 2);
}

}  // namespace
}  // namespace classlib
