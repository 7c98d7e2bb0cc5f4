// Writer: the write forms a subclass leaves alone are refused.
#include "lib/io/Writer.h"

#include <gtest/gtest.h>

#include "lib/lang/Exception.h"
#include "lib/testsupport/ThrowsExactly.h"

namespace classlib {
namespace writer_test {
namespace {

using testsupport::throwsExactly;

// Supplies only what a Writer requires.
class ArrayOnlyWriter : public Writer {
 public:
  using Writer::write;
  void close() override {}
  void flush() override {}
  // Declaring this overload alone would hide the base's other write forms; the using-declaration
  // above keeps them callable on this class. The counter shows whether a refused form was routed
  // here.
  void write(const char*, int, int) override { ++arrayWrites; }
  int arrayWrites = 0;
};

TEST(Writer, WriteFormsNotSuppliedAreUnsupported) {
  ArrayOnlyWriter writer;
  const char* const unsupported = "Writer::write: unsupported operation";
  // A char promotes to int, so this reaches write(int).
  EXPECT_TRUE(throwsExactly<RuntimeException>([&] { writer.write('a'); }, unsupported));
  EXPECT_TRUE(throwsExactly<RuntimeException>([&] { writer.write("ab", 2); }, unsupported));
  EXPECT_TRUE(throwsExactly<RuntimeException>([&] { writer.write(String("ab")); }, unsupported));
  EXPECT_TRUE(
      throwsExactly<RuntimeException>([&] { writer.write(String("ab"), 0, 1); }, unsupported));
  writer.write("ab", 0, 2);
  // A count of 1 after five calls proves that the four refused forms never fell back on the array
  // write.
  EXPECT_EQ(writer.arrayWrites, 1);
}

}  // namespace
}  // namespace writer_test
}  // namespace classlib
