// Reader of the update archives the management application uploads (tar:
// 512-byte headers holding octal sizes and a checksum, member data padded
// to whole blocks, two zero blocks at the end). Unpacks in-process into
// the upload folder, never through a shell.
//
// The archive is outside input. It is opened only as a regular file
// reached without a link. The whole archive is checked before anything is
// written: an absolute path, a ".." component, a link, a device, a FIFO, an
// unknown member kind, a bad checksum or size, or a truncated member or
// archive refuses all of it and nothing is extracted. Of an accepted
// archive only top-level regular files are extracted (folders and files in
// them are skipped), each written under a temporary name and renamed over
// its own name once every member has been written.
//
// Stateless apart from the folder; not for use by two threads on the same
// folder at once (they would share temporary names).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "matrixapp/update/UploadFolder.h"

class UpdateArchive {
 public:
  static constexpr size_t kBlockSize = 512;

  // What a member's header says.
  struct Header {
    enum class Kind { kEndBlock, kRegularFile, kFolder, kExtendedHeader, kRefused };
    Kind kind = Kind::kRefused;
    std::string name;   // prefix and name joined, as written
    uint64_t size = 0;  // bytes of member data that follow
  };

  // Parses one header block (kBlockSize bytes). An all-zero block is an
  // end block. Kind kRefused for a bad checksum or size field and for every
  // member kind that is not a regular file, a folder or a pax extended
  // header (links, devices, FIFOs, unknown kinds).
  static Header parseHeader(const uint8_t* block);

  // The member's name when it is a file directly in the folder ("./" parts
  // and a trailing "/" dropped), "" when it lies deeper. Sets `refused` for
  // an empty or absolute name or one with a ".." component.
  static std::string topLevelName(const std::string& memberName, bool& refused);

  explicit UpdateArchive(UploadFolder folder) : folder_(std::move(folder)) {}

  // Unpacks archive `archiveName` of the folder into the folder. False when
  // it cannot be opened, is refused, or a member cannot be written; then no
  // member has been extracted (temporary files are removed; only a rename
  // failing part way leaves the members renamed before it), and a line
  // under switch 19 says why.
  [[nodiscard]] bool extract(const std::string& archiveName) const;

 private:
  class Reader;

  // Walks every member once: false on the first refused one.
  [[nodiscard]] bool check(Reader& reader) const;
  // Writes the top-level files under temporary names, then renames them.
  [[nodiscard]] bool unpack(Reader& reader) const;
  [[nodiscard]] bool writeMember(Reader& reader, const std::string& temporaryPath,
                                 uint64_t size) const;
  std::string temporaryPath(size_t memberIndex) const;

  UploadFolder folder_;
};
