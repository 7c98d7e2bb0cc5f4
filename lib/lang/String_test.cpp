// String: construction, access, searches, comparisons, hash codes, new
// strings, changes and conversions, with the failures of each and the
// places where the builds differ.
#include "lib/lang/String.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <sstream>
#include <string>

#include "lib/lang/Exception.h"
#include "lib/testsupport/ThrowsExactly.h"

namespace classlib {
namespace {

using namespace std::string_literals;
using testsupport::bytesOf;
using testsupport::throwsExactly;

#if CLASSLIB_MENU
using ReversedRangeException = IllegalArgumentException;
#else
using ReversedRangeException = Exception;
#endif

// A null that already has the type const char*, so calls such as s + kNoText select the text
// overload. A bare nullptr would match the address overload equally well.
const char* const kNoText = nullptr;

// Passes the run-time type test of String.
class DerivedText : public String {
 public:
  using String::String;
};

TEST(StringConstruction, EmptyTextAndCopy) {
  const String empty;
  EXPECT_EQ(empty.length(), 0);
  EXPECT_TRUE(empty.isEmpty());
  EXPECT_EQ(bytesOf(String("abc")), "abc");
  const String original("abc");
  String copy(original);
  // Changing the copy must not show in the original, which would happen if the two shared storage.
  copy.setCharAt(0, 'x');
  EXPECT_EQ(bytesOf(original), "abc");
}

TEST(StringConstruction, DecimalTextOfNumbers) {
  // The two int limits are included because INT_MIN has no positive counterpart, so a conversion
  // that negates first would overflow on it.
  const struct {
    int value;
    const char* text;
  } ints[] = {{0, "0"}, {-5, "-5"}, {INT_MIN, "-2147483648"}, {INT_MAX, "2147483647"}};
  for (const auto& c : ints) {
    EXPECT_EQ(bytesOf(String(c.value)), c.text);
    EXPECT_EQ(bytesOf(String::valueOf(c.value)), c.text);
    EXPECT_EQ(bytesOf(String("n=") + c.value), "n="s + c.text);
  }
  EXPECT_EQ(bytesOf(String(String::Unsigned{0})), "0");
  // Inverting zero gives the largest Unsigned in either build, so one expression covers both the
  // 64-bit and the 32-bit width.
  EXPECT_EQ(bytesOf(String(~String::Unsigned{0})),
            kMenuBuild ? "18446744073709551615" : "4294967295");
  EXPECT_EQ(bytesOf(String::valueOf(String::Unsigned{7})), "7");
}

TEST(StringConstruction, AbsentTextThrowsAndLeavesTheStringAsItWas) {
  String s("abc");
  EXPECT_TRUE(throwsExactly<NullPointerException>([] { String t(kNoText); },
                                                  "String::<init>(const char *)"));
  EXPECT_TRUE(
      throwsExactly<NullPointerException>([&] { s = kNoText; }, "String::operator=(const char *)"));
  EXPECT_TRUE(throwsExactly<NullPointerException>([&] { s.append(kNoText); },
                                                  "String::append(const char *)"));
  // The operator throws before the assignment happens, so s keeps its value. The message must name
  // operator+, although the work is passed on to append.
  EXPECT_TRUE(throwsExactly<NullPointerException>([&] { s = s + kNoText; },
                                                  "String::operator+(const char *)"));
  EXPECT_TRUE(throwsExactly<NullPointerException>([] { String::valueOf(kNoText); },
                                                  "String::valueOf(const char *)"));
  // Three of the failures above had s as their target or operand, and none of them may have
  // altered it.
  EXPECT_EQ(bytesOf(s), "abc");
}

#if CLASSLIB_MENU
TEST(StringConstruction, CountedCopyStopsAtTheFirstNulAndPads) {
  const String padded("abc", 5);
  EXPECT_EQ(padded.length(), 5);
  EXPECT_EQ(bytesOf(padded), "abc\0\0"s);
  std::ostringstream out;
  // The length is 5, but stream output ends at the first NUL, so the padding does not appear in
  // the stream.
  out << padded;
  EXPECT_EQ(out.str(), "abc");

  EXPECT_EQ(bytesOf(String("abcdef", 2)), "ab");
  const char early[] = {'a', '\0', 'b'};  // nothing after the NUL is read
  // The expected third byte is padding, not the 'b' that stands at that index in the array.
  EXPECT_EQ(bytesOf(String(early, 3)), "a\0\0"s);
  EXPECT_TRUE(
      throwsExactly<StringIndexOutOfBoundsException>([] { String t("abc", -1); }, "count=-1"));
  EXPECT_TRUE(throwsExactly<NullPointerException>([] { String t(kNoText, 1); },
                                                  "String::<init>(const char *, int)"));
}
#else
TEST(StringConstruction, CountedCopyFromAnOffsetStopsAtTheFirstNulAndPads) {
  EXPECT_EQ(bytesOf(String("abcdef", 2, 3)), "cde");
  // From offset 1 only "bc" is left before the terminator, so two of the four requested bytes are
  // NUL padding.
  EXPECT_EQ(bytesOf(String("abc", 1, 4)), "bc\0\0"s);
  const char early[] = {'x', 'a', '\0', 'b'};  // nothing after the NUL is read
  EXPECT_EQ(bytesOf(String(early, 1, 3)), "a\0\0"s);
  // Both arguments are negative, which pins the order of the checks: the offset is reported first.
  EXPECT_TRUE(
      throwsExactly<StringIndexOutOfBoundsException>([] { String t("abc", -1, -1); }, "offset=-1"));
  EXPECT_TRUE(
      throwsExactly<StringIndexOutOfBoundsException>([] { String t("abc", 0, -2); }, "count=-2"));
  EXPECT_TRUE(throwsExactly<NullPointerException>([] { String t(kNoText, 0, 1); },
                                                  "String::<init>(const char *, int, int)"));
}
#endif

TEST(StringAccess, CharAtAndSetCharAtCheckTheIndex) {
  String s("abc");
  EXPECT_EQ(s.charAt(0), 'a');
  EXPECT_EQ(s.charAt(2), 'c');
  // Index 3 equals the length. The position of the terminator in a C string is not a character
  // here.
  EXPECT_TRUE(throwsExactly<StringIndexOutOfBoundsException>([&] { s.charAt(3); }, "index=3"));
  EXPECT_TRUE(throwsExactly<StringIndexOutOfBoundsException>([&] { s.charAt(-1); }, "index=-1"));
  EXPECT_TRUE(
      throwsExactly<StringIndexOutOfBoundsException>([&] { s.setCharAt(3, 'x'); }, "index=3"));
  s.setCharAt(1, '\0');  // a NUL is a character like any other
  EXPECT_EQ(s.length(), 3);
  // The expected value is a std::string literal, which keeps its embedded NUL. A plain literal
  // would be cut to "a".
  EXPECT_EQ(bytesOf(s), "a\0c"s);
}

TEST(StringSearch, IndexOfAndLastIndexOf) {
  const String empty;
  const String abc("abc");
  EXPECT_EQ(empty.indexOf('a'), -1);
  // Start 5 lies beyond an empty string and still gives -1, whereas the non-empty "abc" below
  // throws for start 3.
  EXPECT_EQ(empty.indexOf('a', 5), -1);
  EXPECT_EQ(abc.indexOf('c', 1), 2);
  EXPECT_EQ(abc.indexOf('a', 1), -1);
  EXPECT_EQ(String("a\xe9").indexOf('\xe9'), 1);
  EXPECT_TRUE(throwsExactly<StringIndexOutOfBoundsException>([&] { abc.indexOf('a', 3); },
                                                             "String::indexOf: fromIndex=3"));
  // Being empty does not excuse a negative start.
  EXPECT_TRUE(throwsExactly<StringIndexOutOfBoundsException>([&] { empty.indexOf('a', -1); },
                                                             "String::indexOf: fromIndex=-1"));
  EXPECT_EQ(String("abca").lastIndexOf('a'), 3);
  EXPECT_EQ(abc.lastIndexOf('z'), -1);
  EXPECT_EQ(empty.lastIndexOf('z'), -1);
}

TEST(StringSearch, StartsWithAndEndsWith) {
  const String abc("abc");
  // An empty prefix matches at offset 3, the very end, as 3 + 0 does not exceed the length, while
  // "c" there needs 4 bytes. The INT_MAX row would wrap to a negative sum in 32 bits and slip past
  // the length test.
  const struct {
    const char* prefix;
    int offset;
    bool expected;
  } cases[] = {{"", 3, true},      {"c", 3, false}, {"bc", 1, true},      {"abc", 0, true},
               {"abcd", 0, false}, {"b", 0, false}, {"a", INT_MAX, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(abc.startsWith(c.prefix, c.offset), c.expected) << c.prefix << " at " << c.offset;
  }
  EXPECT_TRUE(abc.startsWith("ab"));
  EXPECT_TRUE(throwsExactly<StringIndexOutOfBoundsException>([&] { abc.startsWith("a", -1); },
                                                             "String::startsWith: offset=-1"));
  EXPECT_TRUE(abc.endsWith("bc"));
  EXPECT_TRUE(abc.endsWith(""));
  EXPECT_FALSE(abc.endsWith("ab"));
  // A suffix longer than the string is an ordinary mismatch, not an index error.
  EXPECT_FALSE(abc.endsWith("abcd"));
  // The two texts differ only after the NUL, so a comparison that stopped there would wrongly
  // report a match.
  EXPECT_FALSE((String("a") + '\0' + 'b').startsWith(String("a") + '\0' + '\0'));
}

TEST(StringSearch, RegionMatches) {
  const String abc("abc");
  EXPECT_TRUE(abc.regionMatches(1, abc, 1, 2));
  EXPECT_FALSE(abc.regionMatches(0, abc, 1, 2));
  // An offset equal to the length is valid for an empty region, and the other string may be empty
  // as well.
  EXPECT_TRUE(abc.regionMatches(3, "", 0, 0));
  const char* thisOffset = "String::regionMatches: thisOffset";
  const char* otherOffset = "String::regionMatches: otherOffset";
  // Each row has exactly one bad region, so the message shows which check fired. Row one needs 2 +
  // 2 = 4 bytes of a string of 3, and row two needs 1 + 2 = 3 bytes of "ab". The INT_MAX rows
  // would wrap in 32-bit arithmetic.
  const struct {
    int thisOffset;
    const char* other;
    int otherOffset;
    int len;
    const char* message;
  } failures[] = {
      {2, "abc", 0, 2, thisOffset},       {0, "ab", 1, 2, otherOffset},
      {INT_MAX, "abc", 0, 2, thisOffset}, {0, "abc", INT_MAX, 1, otherOffset},
      {-1, "abc", 0, 1, thisOffset},      {0, "abc", -1, 1, otherOffset},
  };
  for (const auto& f : failures) {
    EXPECT_TRUE(throwsExactly<StringIndexOutOfBoundsException>(
        [&] { abc.regionMatches(f.thisOffset, f.other, f.otherOffset, f.len); }, f.message))
        << f.thisOffset << " " << f.otherOffset << " " << f.len;
  }
}

TEST(StringCompare, EqualsByClassAndBytes) {
  const String abc("abc");
  const String same("abc");
  const DerivedText derived("abc");
  // Made from the same text but not a String, so only the class can make the comparison fail.
  const NullPointerException otherClass("abc");
  EXPECT_TRUE(abc.equals(&abc));
  EXPECT_TRUE(abc.equals(&same));
  EXPECT_TRUE(abc.equals(&derived));
  EXPECT_FALSE(abc.equals(nullptr));
  EXPECT_FALSE(abc.equals(&otherClass));
  const String longer("abcd");
  EXPECT_FALSE(abc.equals(&longer));
  // Joined from pieces because the const char* constructor would cut a literal at its NUL.
  const String nulB = String("a") + '\0' + 'b';
  const String nulC = String("a") + '\0' + 'c';
  EXPECT_FALSE(nulB.equals(&nulC));  // compared by length, not up to a NUL
}

TEST(StringCompare, EqualsIgnoreCaseFoldsAsciiLettersOnly) {
  EXPECT_TRUE(String("ABC").equalsIgnoreCase("abc"));
  EXPECT_TRUE(String("A1b").equalsIgnoreCase("a1B"));
  EXPECT_FALSE(String("ab").equalsIgnoreCase("abc"));
  // The two high bytes differ by 32, just as 'A' and 'a' do, and must still count as different.
  EXPECT_FALSE(String("a\xC4").equalsIgnoreCase("a\xE4"));
}

TEST(StringHash, RecurrenceOverAllOrSampledBytes) {
  // The rows straddle the switch in hashCode: 15 bytes use the factor 37 on each byte, 16 bytes
  // use 39 on every second one. For "abc" the steps are 97, then 37 * 97 + 98 = 3687, then 37 *
  // 3687 + 99 = 136518.
  const struct {
    std::string bytes;
    int hash;
  } cases[] = {
      {"", 0},
      {"a", 97},
      {"abc", 136518},
      {"\xff", 255},                          // bytes count as 0..255
      {std::string(15, 'Z'), -1734603250},    // wraps at 32 bits
      {"ABCDEFGHIJKLMNOP", 1000195240},       // 16 bytes: the even indices 0..14
      {"ABCDEFGHIJKLMNOQ", 1000195240},       // the last byte is not sampled
      {"ABCDEFGHIJKLMNOPQ", 352908777},       // 17 bytes: 0, 2, ..., 16
      {"0123456789abcdefghij", -1041067135},  // step 2
  };
  for (const auto& c : cases) {
    // The text goes through c_str(), so a row must not contain a NUL byte. The string below starts
    // with one and is therefore built byte by byte.
    EXPECT_EQ(String(c.bytes.c_str()).hashCode(), c.hash) << c.bytes;
  }
  String hundred;  // the bytes 0 to 99: step 12 samples 0, 12, ..., 96
  // The cast selects append(char). Without it append(int) would add the decimal digits of i.
  for (int i = 0; i < 100; ++i) hundred.append(static_cast<char>(i));
  EXPECT_EQ(hundred.hashCode(), -582068816);
}

TEST(StringNew, SubstringChecksBothBoundsThenTheirOrder) {
  const String abc("abc");
  EXPECT_EQ(bytesOf(abc.substring(0, 3)), "abc");
  EXPECT_EQ(bytesOf(abc.substring(1, 2)), "b");
  // Begin and end may both equal the length, which gives an empty string instead of an error.
  EXPECT_EQ(bytesOf(abc.substring(3, 3)), "");
  EXPECT_EQ(bytesOf(abc.substring(3)), "");
  EXPECT_EQ(bytesOf(abc.substring(1)), "bc");
  // The last two rows are reversed as well as out of bounds, and the bounds error must win. With
  // (4, -1) both bounds are bad and begin is the one reported.
  const struct {
    int begin;
    int end;
    const char* message;
  } failures[] = {{0, 4, "String::substring: endIndex=4"},
                  {-1, 2, "String::substring: beginIndex=-1"},
                  {4, -1, "String::substring: beginIndex=4"},
                  {0, -1, "String::substring: endIndex=-1"}};
  for (const auto& f : failures) {
    EXPECT_TRUE(throwsExactly<StringIndexOutOfBoundsException>(
        [&] { abc.substring(f.begin, f.end); }, f.message));
  }
  // Both 2 and 1 lie within the string, so only their order is wrong, and the exception class
  // depends on the build.
  EXPECT_TRUE(throwsExactly<ReversedRangeException>([&] { abc.substring(2, 1); },
                                                    "String::substring: endIndex < beginIndex"));
  // The exact bytes of the range, also after an embedded NUL.
  const String withNul = String("xa") + '\0' + "bc";
  EXPECT_EQ(bytesOf(withNul.substring(1, 5)), "a\0bc"s);
}

TEST(StringNew, GetCharsCopiesWithoutNul) {
  const String abc("abc");
  char buffer[] = "wxyz";
  abc.getChars(1, 3, buffer, 1);
  // The 'z' after the copied "bc" survives, which shows that no NUL was written behind it.
  EXPECT_EQ(std::string(buffer), "wbcz");
  abc.getChars(2, 2, nullptr, 0);  // nothing to copy
  const struct {
    int begin;
    int end;
    const char* message;
  } failures[] = {{-1, 2, "String::getChars: srcBegin=-1"}, {0, 4, "String::getChars: srcEnd=4"}};
  for (const auto& f : failures) {
    EXPECT_TRUE(throwsExactly<StringIndexOutOfBoundsException>(
        [&] { abc.getChars(f.begin, f.end, buffer, 0); }, f.message));
  }
  EXPECT_TRUE(throwsExactly<ReversedRangeException>([&] { abc.getChars(2, 1, buffer, 0); },
                                                    "String::getChars: srcEnd < srcBegin"));
  // The failed calls must not have written to the destination.
  EXPECT_EQ(std::string(buffer), "wbcz");
}

TEST(StringNew, TrimRemovesNonGraphicBytesAtBothEnds) {
  // Blanks and tabs between graphic bytes stay, as in "a b". Rows made only of non-graphic bytes
  // trim to nothing, and a leading NUL or high byte is removed like a blank.
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"   \t", ""},     {" a b ", "a b"}, {"abc", "abc"}, {"\x80x", "x"},   {"", ""},
      {"\0a\x7f"s, "a"}, {"a\tb", "a\tb"}, {"\xff", ""},   {"\r\na\n", "a"},
  };
  for (const auto& c : cases) {
    String in;
    // Appended one byte at a time, because a row that begins with NUL would arrive empty through
    // the const char* constructor.
    for (char b : c.in) in.append(b);
    EXPECT_EQ(bytesOf(in.trim()), c.out);
  }
}

TEST(StringNew, CaseConversionAndReverseLeaveTheOriginal) {
  // The digit and the byte above 127 have no case here and must come through both conversions
  // unchanged.
  const String mixed("AbC1\xC4z");
  EXPECT_EQ(bytesOf(mixed.toLowerCase()), "abc1\xC4z");
  EXPECT_EQ(bytesOf(mixed.toUpperCase()), "ABC1\xC4Z");
  EXPECT_EQ(bytesOf(String("abc").reverse()), "cba");
  EXPECT_EQ(bytesOf(String().reverse()), "");
  EXPECT_EQ(bytesOf(mixed), "AbC1\xC4z");
}

TEST(StringNew, ToCharArrayEndsWithNul) {
  const std::unique_ptr<char[]> empty = String().toCharArray();
  // Even an empty string yields an array of one byte, so the result can be read as a C string.
  EXPECT_EQ(empty[0], '\0');
  const std::unique_ptr<char[]> bytes = (String("a") + '\0' + 'b').toCharArray();
  // Reads exactly four bytes: the three characters, with a NUL among them, and the terminator.
  EXPECT_EQ(std::string(bytes.get(), 4), "a\0b\0"s);
}

TEST(StringChange, AssignmentAndAppendEachKind) {
  String s("abc");
  const String& same = s;
  // Self-assignment through a reference must keep the text.
  s = same;
  EXPECT_EQ(bytesOf(s), "abc");
  // Source and destination are the same buffer while it grows.
  s.append(s);
  EXPECT_EQ(bytesOf(s), "abcabc");

  const NullPointerException object("x");
  String built;
  // The chain works because append returns this string. -12 goes to the int overload and 34 to the
  // Unsigned one, so their digits join as "-1234".
  built.append(String("s")).append('c').append('\0').append("t").append(-12);
  built.append(String::Unsigned{34}).append(object);
  EXPECT_EQ(bytesOf(built), "sc\0t-1234"s + bytesOf(object.toString()));
  s = "new";
  EXPECT_EQ(bytesOf(s), "new");
}

TEST(StringChange, PlusMakesANewStringOfEachKind) {
  const String s("s");
  const Object object;
  EXPECT_EQ(bytesOf(s + 'c'), "sc");
  // '\0' selects the char overload and adds a byte, unlike an empty text, which would add nothing.
  EXPECT_EQ(bytesOf(s + '\0'), "s\0"s);
  EXPECT_EQ(bytesOf(s + "t"), "st");
  EXPECT_EQ(bytesOf(s + -7), "s-7");
  EXPECT_EQ(bytesOf(s + String::Unsigned{7}), "s7");
  EXPECT_EQ(bytesOf(s + String("u")), "su");
  EXPECT_EQ(bytesOf(s + object), "s" + bytesOf(object.toString()));
  // The address form is the int after Object's at sign.
  const String withAddress = s + static_cast<const void*>(&object);
  // substring(1) drops the "s" in front, leaving just the number of the address to compare.
  EXPECT_EQ(bytesOf(String("Object@") + withAddress.substring(1)), bytesOf(object.toString()));
  EXPECT_EQ(bytesOf(s), "s");
}

TEST(StringConversion, ValueOfEachKind) {
  const String nul = String::valueOf('\0');
  EXPECT_EQ(nul.length(), 1);
  EXPECT_EQ(nul.charAt(0), '\0');
  EXPECT_EQ(bytesOf(String::valueOf('x')), "x");
  EXPECT_EQ(bytesOf(String::valueOf("text")), "text");
  const Object object;
  EXPECT_EQ(bytesOf(String::valueOf(object)), bytesOf(object.toString()));
  // There is no valueOf for a String, so this call binds to the Object overload and gets its copy
  // from the virtual toString.
  EXPECT_EQ(bytesOf(String::valueOf(String("copy"))), "copy");
}

TEST(StringObject, CloneAndToStringAreDeepCopies) {
  const String original("abc");
  // clone returns a new object that the caller must delete, so the pointer takes ownership at
  // once.
  const std::unique_ptr<String> clone(original.clone());
  EXPECT_TRUE(original.equals(clone.get()));
  clone->setCharAt(0, 'x');
  String text = original.toString();
  text.setCharAt(1, 'y');
  // Neither the change to the clone nor the one to the toString result may reach the original.
  EXPECT_EQ(bytesOf(original), "abc");
  EXPECT_EQ(bytesOf(original.getClassName()), "String");
}

}  // namespace
}  // namespace classlib
