/*
 * Unpacks an uploaded tar in two passes over one descriptor. extract() opens the archive, check()
 * walks every header and skips the data, and after a rewind unpack() walks it again, writing
 * top-level files under temporary names and renaming them at the end. Both passes take headers
 * from parseHeader() and names from topLevelName(), and both must move on by paddedSize() to land
 * on the next header. Nothing is written before check() has accepted the whole archive.
 */
#include "matrixapp/update/UpdateArchive.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "matrixapp/base/Debug.h"
#include "platform/Env.h"

// The archive layout and its helpers (named: unity builds join files).
namespace ustar {
namespace {

constexpr size_t kNameOffset = 0;
constexpr size_t kNameLength = 100;
constexpr size_t kSizeOffset = 124;
constexpr size_t kSizeLength = 12;
constexpr size_t kChecksumOffset = 148;
constexpr size_t kChecksumLength = 8;
constexpr size_t kTypeOffset = 156;
constexpr size_t kMagicOffset = 257;
constexpr char kPosixMagic[] = "ustar";  // with its NUL: 6 bytes
constexpr size_t kPrefixOffset = 345;
constexpr size_t kPrefixLength = 155;
constexpr const char* kTemporaryPrefix = ".update-archive-";

// A NUL-terminated field, or all of it when it fills its length.
std::string textField(const uint8_t* block, size_t offset, size_t length) {
  // strnlen stops at the field's end, so a name of exactly 100 bytes, which has no NUL, does not
  // run on into the next field.
  const char* start = reinterpret_cast<const char*>(block + offset);
  return std::string(start, strnlen(start, length));
}

// Octal digits after optional leading spaces, ended by a NUL or a space
// (and nothing but those after it). False for anything else, including the
// base-256 form of large sizes, which no update file needs.
bool parseOctal(const uint8_t* field, size_t length, uint64_t& value) {
  size_t i = 0;
  while (i < length && field[i] == ' ') ++i;
  const size_t firstDigit = i;
  value = 0;
  // Cannot overflow: the longest field read here has 12 digits of 3 bits each, so a value stays
  // below 2^36.
  for (; i < length && field[i] >= '0' && field[i] <= '7'; ++i)
    value = value * 8 + (field[i] - '0');
  // A blank field is refused, not read as 0.
  if (i == firstDigit) return false;
  for (; i < length; ++i)
    if (field[i] != '\0' && field[i] != ' ') return false;
  return true;
}

// The sum of the header's bytes with the checksum field counted as spaces;
// writers differ in whether bytes are signed, so both sums are accepted.
bool checksumMatches(const uint8_t* block) {
  uint64_t stored = 0;
  if (!parseOctal(block + kChecksumOffset, kChecksumLength, stored)) return false;
  uint64_t unsignedSum = 0;
  int64_t signedSum = 0;
  for (size_t i = 0; i < UpdateArchive::kBlockSize; ++i) {
    const bool inField = i >= kChecksumOffset && i < kChecksumOffset + kChecksumLength;
    // A byte of 0xE9 adds 233 to one sum and -23 to the other; for plain ASCII headers the two
    // sums are equal.
    const uint8_t byte = inField ? ' ' : block[i];
    unsignedSum += byte;
    signedSum += static_cast<int8_t>(byte);
  }
  return stored == unsignedSum || static_cast<int64_t>(stored) == signedSum;
}

UpdateArchive::Header::Kind kindOf(uint8_t type) {
  using Kind = UpdateArchive::Header::Kind;
  switch (type) {
    case '0':
    case '\0':
    case '7':  // contiguous file: a regular file to every reader
      return Kind::kRegularFile;
    case '5':
      return Kind::kFolder;
    case 'x':
    case 'g':
      return Kind::kExtendedHeader;
    default:  // hard and symbolic links, devices, FIFOs, unknown kinds
      return Kind::kRefused;
  }
}

uint64_t paddedSize(uint64_t size) {
  // Rounds up to whole blocks: 1000 bytes give 1511 / 512 = 2 blocks, so 1024, while 0 stays 0.
  return (size + UpdateArchive::kBlockSize - 1) / UpdateArchive::kBlockSize *
         UpdateArchive::kBlockSize;
}

void logLine(const std::string& what, const std::string& archive) {
  DIAG_IF(UPGRADES) << "UpdateArchive - " << archive << ": " << what;
}

}  // namespace
}  // namespace ustar

// Reads the archive through one descriptor, owned until destruction.
class UpdateArchive::Reader {
 public:
  explicit Reader(int fd) : fd_(fd) {}
  // Closes the archive on each way out of extract(), which hands the descriptor over right after
  // opening it.
  ~Reader() { platform::env().close(fd_); }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  // Exactly `count` bytes, else false (end of file or read error).
  bool readExactly(uint8_t* into, size_t count) {
    platform::Env& env = platform::env();
    size_t done = 0;
    while (done < count) {
      const ssize_t got = env.read(fd_, into + done, count - done);
      // A read interrupted by a signal is tried again; a result of 0 is the end of the file and
      // counts as failure, because the caller needs all the bytes.
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      done += static_cast<size_t>(got);
    }
    return true;
  }

  // Reads past `count` bytes; false when fewer are left.
  bool skip(uint64_t count) {
    // Reads the bytes and drops them. Seeking would succeed beyond the end of the file too, and a
    // truncated member would go unnoticed.
    uint8_t buffer[kBlockSize * 16];
    while (count > 0) {
      const size_t chunk = static_cast<size_t>(std::min<uint64_t>(count, sizeof buffer));
      if (!readExactly(buffer, chunk)) return false;
      count -= chunk;
    }
    return true;
  }

  bool rewind() { return platform::env().lseek(fd_, 0, SEEK_SET) == 0; }

 private:
  const int fd_;
};

UpdateArchive::Header UpdateArchive::parseHeader(const uint8_t* block) {
  Header header;
  // Has to come before the checksum test: a zero block has no digits in its checksum field and
  // would be refused.
  if (std::all_of(block, block + kBlockSize, [](uint8_t byte) { return byte == 0; })) {
    header.kind = Header::Kind::kEndBlock;
    return header;
  }
  if (!ustar::checksumMatches(block) ||
      !ustar::parseOctal(block + ustar::kSizeOffset, ustar::kSizeLength, header.size)) {
    // A size field that breaks off part way leaves its first digits in header.size, so it is
    // cleared; kind is still kRefused from its default.
    header.size = 0;
    return header;
  }
  header.name = ustar::textField(block, ustar::kNameOffset, ustar::kNameLength);
  // The comparison includes the NUL. GNU's older format has a space there and uses the prefix area
  // for other data, so its headers keep the plain name.
  if (std::memcmp(block + ustar::kMagicOffset, ustar::kPosixMagic, sizeof ustar::kPosixMagic) ==
      0) {
    const std::string prefix = ustar::textField(block, ustar::kPrefixOffset, ustar::kPrefixLength);
    if (!prefix.empty()) header.name = prefix + "/" + header.name;
  }
  header.kind = ustar::kindOf(block[ustar::kTypeOffset]);
  return header;
}

std::string UpdateArchive::topLevelName(const std::string& memberName, bool& refused) {
  refused = memberName.empty() || memberName[0] == '/';
  std::vector<std::string> parts;
  size_t start = 0;
  while (!refused && start <= memberName.size()) {
    // Without a further "/" find() returns npos and the minimum makes the rest the last part.
    // "./cipboot" gives "." and "cipboot", of which one is kept; "sub/" gives "sub" and an empty
    // part, which is dropped.
    const size_t end = std::min(memberName.find('/', start), memberName.size());
    const std::string part = memberName.substr(start, end - start);
    if (part == "..") refused = true;
    if (!part.empty() && part != ".") parts.push_back(part);
    start = end + 1;
  }
  // "./" leaves no part and "sub/inner" leaves two: both return "" with refused still false, so
  // the member is skipped and the archive stays acceptable.
  if (refused || parts.size() != 1) return "";
  return parts.front();
}

bool UpdateArchive::extract(const std::string& archiveName) const {
  const int fd = folder_.openFile(archiveName);
  if (fd < 0) {
    ustar::logLine(std::string("not opened: ") + std::strerror(errno), archiveName);
    return false;
  }
  Reader reader(fd);
  if (!check(reader)) {
    ustar::logLine("refused, nothing extracted", archiveName);
    return false;
  }
  // The second pass reads the same open file, even if the archive's name has come to stand for
  // another file since.
  if (!reader.rewind() || !unpack(reader)) {
    ustar::logLine("a member could not be written, nothing extracted", archiveName);
    return false;
  }
  return true;
}

bool UpdateArchive::check(Reader& reader) const {
  uint8_t block[kBlockSize];
  for (;;) {
    if (!reader.readExactly(block, kBlockSize)) return false;
    const Header header = parseHeader(block);
    if (header.kind == Header::Kind::kRefused) return false;
    // One zero block is not enough: a second must follow directly. Whatever comes after the two is
    // not read.
    if (header.kind == Header::Kind::kEndBlock)
      return reader.readExactly(block, kBlockSize) &&
             parseHeader(block).kind == Header::Kind::kEndBlock;
    bool refused = false;
    // The name of an extended header is not judged, since unpack() passes over such members and
    // never uses it.
    if (header.kind != Header::Kind::kExtendedHeader) topLevelName(header.name, refused);
    if (refused || !reader.skip(ustar::paddedSize(header.size))) return false;
  }
}

bool UpdateArchive::unpack(Reader& reader) const {
  platform::Env& env = platform::env();
  std::vector<std::pair<std::string, std::string>> written;  // temporary, final
  bool ok = true;
  uint8_t block[kBlockSize];
  while (ok && reader.readExactly(block, kBlockSize)) {
    const Header header = parseHeader(block);
    if (header.kind == Header::Kind::kEndBlock) break;
    bool refused = false;
    const std::string name = header.kind == Header::Kind::kRegularFile
                                 ? topLevelName(header.name, refused)
                                 : std::string();
    // Folders, extended headers and deeper files have an empty name here. A member named like a
    // temporary file is passed over as well, as it could collide with the ones written below.
    if (name.empty() || name.rfind(ustar::kTemporaryPrefix, 0) == 0) {
      ok = reader.skip(ustar::paddedSize(header.size));
      continue;
    }
    const std::string temporary = temporaryPath(written.size());
    ok = writeMember(reader, temporary, header.size);
    // Recorded even when writing failed, so that the clean-up below also removes the partial file.
    written.emplace_back(temporary, folder_.path() + "/" + name);
  }
  // Renames in archive order, so of two members with the same name the later one stays. The first
  // failure stops the remaining renames.
  for (const auto& [temporary, target] : written)
    if (ok && env.rename(temporary, target) != 0) ok = false;
  // Entries already renamed no longer exist under their temporary name; unlink() fails for them
  // and the result is ignored on purpose.
  for (const auto& entry : written) env.unlink(entry.first);
  return ok;
}

bool UpdateArchive::writeMember(Reader& reader, const std::string& temporaryPath,
                                uint64_t size) const {
  platform::Env& env = platform::env();
  // O_EXCL makes the open fail if anything has that name, a link included, so data goes only into
  // a newly created file.
  const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  int fd = env.open(temporaryPath, flags, 0644);
  // A temporary file left by an interrupted run is removed and the open tried once more.
  if (fd < 0 && errno == EEXIST && env.unlink(temporaryPath) == 0)
    fd = env.open(temporaryPath, flags, 0644);
  if (fd < 0) return false;
  bool ok = true;
  uint8_t buffer[kBlockSize * 16];
  for (uint64_t left = size; ok && left > 0;) {
    const size_t chunk = static_cast<size_t>(std::min<uint64_t>(left, sizeof buffer));
    ok = reader.readExactly(buffer, chunk);
    for (size_t done = 0; ok && done < chunk;) {
      const ssize_t put = env.write(fd, buffer + done, chunk - done);
      if (put < 0 && errno == EINTR) continue;
      // A write that takes 0 bytes counts as a failure; trying again could loop forever.
      ok = put > 0;
      if (ok) done += static_cast<size_t>(put);
    }
    left -= chunk;
  }
  // Closing can report a write error that came late, so its result counts too.
  if (env.close(fd) != 0) ok = false;
  // Moves on to the next header: after 1000 bytes of data, 24 bytes of padding are left.
  return ok && reader.skip(ustar::paddedSize(size) - size);
}

std::string UpdateArchive::temporaryPath(size_t memberIndex) const {
  return folder_.path() + "/" + ustar::kTemporaryPrefix + std::to_string(memberIndex) + ".part";
}
