// Test helper: the keys a menu reads and the text it prints, in memory.
// attach() gives a menu these streams (its terminal settings still come
// from descriptor 0: see ConsoleOnPty). When the keys run out, the menu's
// next read throws IoException "TextMenu::readLine" (a test's way to end a
// navigation).
//
//   ScriptedConsole console("1\nx\n");
//   console.attach(menu);
//   ... menu.select() ...
//   EXPECT_EQ(console.output(), ...);
#pragma once

#include <string>
#include <utility>

#include "lib/io/ByteArrayInputStream.h"
#include "lib/io/PrintStream.h"
#include "lib/testsupport/RecordingStreams.h"
#include "menu/TextMenu.h"

namespace menu_testsupport {

class ScriptedConsole {
 public:
  explicit ScriptedConsole(std::string keys)
      : keys_(std::move(keys)),
        input_(reinterpret_cast<const uint8_t*>(keys_.data()), static_cast<int>(keys_.size())),
        output_(&recording_, true) {}

  void attach(TextMenu& menu) { menu.setStreams(&input_, &output_); }
  // Everything printed so far.
  std::string output() const { return recording_.bytes(); }
  // The keys not read yet.
  int keysLeft() { return input_.available(); }

 private:
  std::string keys_;
  classlib::ByteArrayInputStream input_;
  classlib::testsupport::RecordingOutputStream recording_;
  classlib::PrintStream output_;
};

}  // namespace menu_testsupport
