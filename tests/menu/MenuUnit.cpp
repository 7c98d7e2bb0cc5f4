/*
 * Creates a temporary folder and reads and writes files in it by paths relative to that folder.
 * The EEPROM is one of these files: reads load the whole image through readFile and cut bytes out,
 * while writes patch it in place. Failures after construction come back as return values.
 */
#include "tests/menu/MenuUnit.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/TestUnit.h"
#include "platform/UnitFolder.h"

namespace menu_e2e {

MenuUnit::MenuUnit(MainApp mainApp) {
  const char* base = std::getenv("TMPDIR");
  folder_ = std::string(base && *base ? base : "/tmp") + "/matrix-menu-XXXXXX";
  // Replaces the X's inside folder_ itself, so the string then holds the real path.
  if (!::mkdtemp(&folder_[0])) throw std::runtime_error("MenuUnit: mkdtemp failed");
  // It opens the pipes once a program has made them.
  if (mainApp == kWithMainApp)
    mainApp_ = std::make_unique<menu_testsupport::MainAppPipePeer>(folder_);
}

MenuUnit::~MenuUnit() {
  // Members outlive the destructor body, so without this reset the peer would still exist while
  // its folder is removed.
  mainApp_.reset();
  platform::TestUnit::removeTree(folder_);
}

bool MenuUnit::prepare() const { return platform::UnitFolder::prepare(folder_); }

bool MenuUnit::exists(const std::string& relative) const {
  struct stat info {};
  // lstat does not follow links, so a dangling symlink counts as existing.
  return ::lstat(file(relative).c_str(), &info) == 0;
}

std::string MenuUnit::readFile(const std::string& relative) const {
  std::ifstream in(file(relative), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool MenuUnit::writeFile(const std::string& relative, const std::string& text) const {
  std::ofstream out(file(relative), std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out.flush());
}

int MenuUnit::eepromByte(size_t offset) const {
  const std::string bytes = eepromBytes(offset, 1);
  // The cast keeps 0xFF as 255, distinct from the -1 for failure.
  return bytes.empty() ? -1 : static_cast<unsigned char>(bytes[0]);
}

std::string MenuUnit::eepromBytes(size_t offset, size_t count) const {
  const std::string image = readFile("dev/i2c1a");
  // Never a partial result: 13 bytes at 1500 need an image of at least 1513.
  return offset + count <= image.size() ? image.substr(offset, count) : "";
}

bool MenuUnit::writeEeprom(size_t offset, const std::string& bytes) const {
  // Opening with in and out keeps the existing contents and fails if the image is absent.
  std::fstream image(file("dev/i2c1a"), std::ios::in | std::ios::out | std::ios::binary);
  image.seekp(static_cast<std::streamoff>(offset));
  image.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(image.flush());
}

}  // namespace menu_e2e
