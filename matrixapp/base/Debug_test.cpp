/*
 * Pins the exact text of dumps and diagnostic lines, the rules of the switch list and the
 * printable command ranges. The switches belong to the whole process, so tests that use them clear
 * them before and after. addSwitch() prints the current list, and where output is captured that
 * line is part of the expected text.
 */
#include "matrixapp/base/Debug.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>

TEST(HexDump, RowsOfSixteenWithFrameLines) {
  uint8_t bytes[20];
  // The steps of 13 make all bytes differ, so a misplaced one would show; the last is 19 * 13 =
  // 247, or F7.
  for (int i = 0; i < 20; ++i) bytes[i] = static_cast<uint8_t>(i * 13);
  EXPECT_EQ(hexDumpText("T", bytes, 20),
            "T\n###### Dumping 14 bytes #######\n"
            "00 0D 1A 27 34 41 4E 5B 68 75 82 8F 9C A9 B6 C3 \n"
            "D0 DD EA F7 \n"
            "##########  End Hex Dump ###########");
  // Without a title its line is left out, and zero bytes leave just the frame.
  EXPECT_EQ(hexDumpText(nullptr, bytes, 0),
            "###### Dumping 0 bytes #######\n##########  End Hex Dump ###########");
}

TEST(PacketPrintMask, KnowsExactlyTheListedCommands) {
  int printable = 0;
  for (uint32_t c = 0; c < 256; ++c) printable += PacketPrintMask::isPrintable(c);
  // The sum of the inclusive ranges, of which 0x40 to 0x75 gives 54; it also catches a moved range
  // end that the samples below miss.
  EXPECT_EQ(printable, 131);
  for (uint32_t c : {0x40u, 0x75u}) EXPECT_TRUE(PacketPrintMask::isPrintable(c)) << c;
  for (uint32_t c : {0x00u, 0x03u, 0x76u, 0x8Eu, 0x94u, 0xC8u})
    EXPECT_FALSE(PacketPrintMask::isPrintable(c)) << c;
}

TEST(Debug, AddKeepsOrderAndRefusesDuplicates) {
  Debug& d = Debug::instance();
  d.clearSwitches();
  EXPECT_TRUE(d.addSwitch(22));
  EXPECT_TRUE(d.addSwitch(3));
  // The refused duplicate keeps its first place, ahead of 3.
  EXPECT_FALSE(d.addSwitch(22));
  EXPECT_EQ(d.switches(), (std::vector<uint32_t>{22, 3}));
  EXPECT_TRUE(Debug::on(3));
  EXPECT_TRUE(d.removeSwitch(3));
  EXPECT_FALSE(d.removeSwitch(3));
  EXPECT_FALSE(Debug::on(3));
  d.clearSwitches();
  // Switch 22 was still listed, so this shows that clearing reaches the mask too.
  EXPECT_FALSE(Debug::on(22));
}

TEST(HexDump, SixteenBytesMakeOneRowAndTheDumpIsGated) {
  uint8_t bytes[16];
  for (int i = 0; i < 16; ++i) bytes[i] = static_cast<uint8_t>(0xF0 + i);
  const std::string row = "F0 F1 F2 F3 F4 F5 F6 F7 F8 F9 FA FB FC FD FE FF \n";
  Debug::instance().clearSwitches();
  testing::internal::CaptureStdout();
  // The switch is still off here, so "skipped" must not appear in the output.
  hexDump(ETHERNET2, "skipped", bytes, 16);
  Debug::instance().addSwitch(ETHERNET2);
  hexDump(ETHERNET2, "Title", bytes, 16);
  hexDump(ETHERNET2, bytes, 1);
  Debug::instance().clearSwitches();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Debug Current switches are :ETHERNET2 \n"
            "Title\n###### Dumping 10 bytes #######\n" +
                row +
                "##########  End Hex Dump ###########\n"
                "###### Dumping 1 bytes #######\nF0 \n##########  End Hex Dump ###########\n");
}

namespace {

int countedValue(int& calls) {
  ++calls;
  return 7;
}

// DIAG_IF as the body of an unbraced if that has an else.
const char* gatedBranch(bool first, int& calls) {
  // If DIAG_IF expanded to an if of its own, the else below would bind to that one, and a false
  // `first` would end in "first".
  if (first)
    DIAG_IF(ETHERNET2) << "first " << countedValue(calls);
  else
    return "else";
  return "first";
}

}  // namespace

TEST(DiagIf, WritesOnlyWhileTheSwitchIsSetAndSkipsItsArgumentsWhenNot) {
  int calls = 0;
  Debug::instance().clearSwitches();
  testing::internal::CaptureStdout();
  DIAG_IF(ETHERNET2) << "off " << countedValue(calls);
  EXPECT_STREQ(gatedBranch(true, calls), "first");
  EXPECT_EQ(calls, 0);
  Debug::instance().addSwitch(ETHERNET2);
  DIAG_IF(ETHERNET2) << "on " << countedValue(calls);
  EXPECT_STREQ(gatedBranch(true, calls), "first");
  EXPECT_STREQ(gatedBranch(false, calls), "else");
  Debug::instance().clearSwitches();
  // Of the four streamed lines, just the two written after the switch was set evaluate their
  // argument; the else branch streams nothing.
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Debug Current switches are :ETHERNET2 \non 7\nfirst 7\n");
}

namespace {

std::atomic<bool> gLineWritten{false};

// Its own frame, so the line's temporaries are gone before the cancellation
// unwinds the caller (AddressSanitizer keeps no track of frames a
// cancellation drops).
__attribute__((noinline)) void writeLine() { Diag() << "written despite a pending cancellation"; }

void* cancelledWriter(void*) {
  // Cancellation is deferred by default, so this leaves it pending. Without the guard in
  // writeDiagLine(), it would act inside write(), during Diag's destructor.
  pthread_cancel(pthread_self());
  writeLine();
  gLineWritten = true;
  // The pending cancellation acts here, so the thread ends with PTHREAD_CANCELED and never returns
  // null.
  pthread_testcancel();
  return nullptr;
}

}  // namespace

TEST(Diag, PendingCancellationActsAfterTheLine) {
  testing::internal::CaptureStdout();
  pthread_t id;
  ASSERT_EQ(pthread_create(&id, nullptr, cancelledWriter, nullptr), 0);
  void* result = nullptr;
  ASSERT_EQ(pthread_join(id, &result), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "written despite a pending cancellation\n");
  EXPECT_EQ(result, PTHREAD_CANCELED);
  // Shows that the thread got past the line before it was cancelled.
  EXPECT_TRUE(gLineWritten);
}
