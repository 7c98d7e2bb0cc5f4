// The update archive reader: archives written here block by block from the
// tar format's definition, what it extracts and every kind of archive it
// refuses whole.
#include "matrixapp/update/UpdateArchive.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <utility>
#include <vector>

#include "platform/TestUnit.h"

namespace update_archive_test {
namespace {

using Bytes = std::vector<uint8_t>;

// The defaults describe an empty regular file without a prefix. The constructor is not explicit,
// so the archive lists below can write a member as {"sub/", '5'}.
struct Member {
  Member(std::string memberName, char memberType = '0', std::string memberContent = "",
         std::string memberPrefix = "")
      : name(std::move(memberName)),
        type(memberType),
        content(std::move(memberContent)),
        prefix(std::move(memberPrefix)) {}
  std::string name;
  char type;
  std::string content;
  std::string prefix;
};

// Copies no NUL and checks no bounds: the text must fit its field. In a zeroed block the bytes
// after a shorter text end it.
void putText(Bytes& block, size_t offset, const std::string& text) {
  std::memcpy(block.data() + offset, text.data(), text.size());
}

// Writes length - 1 digits with leading zeros and leaves the last byte alone: 1000 in a 12-byte
// field becomes "00000001750" and the block's zero ends it.
void putOctal(Bytes& block, size_t offset, size_t length, uint64_t value) {
  char field[32];
  std::snprintf(field, sizeof field, "%0*llo", static_cast<int>(length - 1),
                static_cast<unsigned long long>(value));
  putText(block, offset, field);
}

// Writes the checksum of the header block at the start of `block`: the
// sum of its 512 bytes with the checksum field as spaces.
void seal(Bytes& block) {
  // The spaces must be in place before the bytes are added up, as the reader counts the field that
  // way.
  putText(block, 148, "        ");
  unsigned sum = 0;
  // Only the first header counts, so a whole archive can be passed in and its first member sealed
  // again.
  for (size_t i = 0; i < 512; ++i) sum += block[i];
  // A length of 7 gives six digits, enough for the largest sum of 512 * 255 = 130560. The last two
  // bytes keep their spaces, which parseOctal() accepts after the digits.
  putOctal(block, 148, 7, sum);
}

// One ustar header block: name, mode, ids, size, time, type, magic and
// prefix, sealed.
Bytes header(const Member& member, uint64_t size) {
  Bytes block(512, 0);
  putText(block, 0, member.name);
  putOctal(block, 100, 8, 0644);
  putOctal(block, 108, 8, 0);
  putOctal(block, 116, 8, 0);
  putOctal(block, 124, 12, size);
  putOctal(block, 136, 12, 0);
  block[156] = static_cast<uint8_t>(member.type);
  // The explicit length of 8 keeps the NUL inside the string. The literal is split because "\000"
  // in one piece would be read as a single character.
  putText(block, 257,
          std::string("ustar\0"
                      "00",
                      8));
  putText(block, 345, member.prefix);
  seal(block);
  return block;
}

void append(Bytes& archive, const Bytes& more) {
  archive.insert(archive.end(), more.begin(), more.end());
}

// Members, each padded to whole blocks, and the two end blocks.
Bytes archiveOf(const std::vector<Member>& members) {
  Bytes archive;
  for (const Member& member : members) {
    append(archive, header(member, member.content.size()));
    Bytes data(member.content.begin(), member.content.end());
    // 1000 bytes of content grow to 1024, and an empty member adds no data block.
    data.resize((data.size() + 511) / 512 * 512, 0);
    append(archive, data);
  }
  append(archive, Bytes(1024, 0));
  return archive;
}

class UpdateArchiveTest : public ::testing::Test {
 protected:
  std::string file(const std::string& name) const {
    return unit_.file("home/adminupgrade_user/" + name);
  }
  void upload(const Bytes& archive) const {
    // Opening the stream empties an existing file, so each upload replaces the one before.
    std::ofstream(file("cipupdate.tar"), std::ios::binary)
        .write(reinterpret_cast<const char*>(archive.data()),
               static_cast<std::streamsize>(archive.size()));
  }
  bool exists(const std::string& name) const {
    struct stat info {};
    // lstat() looks at the name itself, so a link counts as present even when its target is
    // missing.
    return ::lstat(file(name).c_str(), &info) == 0;
  }
  // Names in the folder besides the archive itself.
  std::vector<std::string> extracted() const {
    std::vector<std::string> names;
    // Only these names are looked up; a case that could leave a file under another name needs it
    // added here.
    for (const char* name : {"cipapp", "cipboot", "cipfpga", "sub", "a", "x", "dev"})
      if (exists(name)) names.push_back(name);
    return names;
  }

  platform::TestUnit unit_;
  UpdateArchive archive_{UploadFolder()};
};

TEST_F(UpdateArchiveTest, ExtractsTheTopLevelFilesOfAGoodArchive) {
  const std::string application(1000, 'A');  // spans two blocks, last one padded
  // Covers what unpack() treats differently: a plain file, a folder, a file inside it, the old
  // '\0' type behind a "./", and a file without data.
  upload(archiveOf({{"cipapp", '0', application},
                    {"sub/", '5'},
                    {"sub/inner", '0', "deep"},
                    {"./cipboot", '\0', "boot"},
                    {"empty", '0', ""}}));
  ASSERT_TRUE(archive_.extract("cipupdate.tar"));
  EXPECT_EQ(unit_.readFile("home/adminupgrade_user/cipapp"), application);
  EXPECT_EQ(unit_.readFile("home/adminupgrade_user/cipboot"), "boot");
  EXPECT_TRUE(exists("empty"));
  EXPECT_FALSE(exists("sub")) << "folders and their files are not extracted";
  // Index 0 belonged to cipapp, the first file written.
  EXPECT_FALSE(exists(".update-archive-0.part")) << "temporary files are renamed";
}

TEST_F(UpdateArchiveTest, AnExtractedFileReplacesALinkNotItsTarget) {
  std::ofstream(unit_.file("var/precious")) << "keep";
  // The link's target is relative to the upload folder, two levels below the unit's root. rename()
  // replaces the link itself; writing through the name would have changed var/precious.
  ASSERT_EQ(::symlink("../../var/precious", file("cipapp").c_str()), 0);
  upload(archiveOf({{"cipapp", '0', "new"}}));
  ASSERT_TRUE(archive_.extract("cipupdate.tar"));
  EXPECT_EQ(unit_.readFile("var/precious"), "keep");
  EXPECT_EQ(unit_.readFile("home/adminupgrade_user/cipapp"), "new");
}

TEST_F(UpdateArchiveTest, RefusesTheWholeArchiveForOneHostileOrBrokenMember) {
  // Comes first in the archives built from it, so a reader that extracted while still checking
  // would leave cipapp behind and extracted() would list it.
  const Member good{"cipapp", '0', "app"};
  const Bytes goodArchive = archiveOf({good});
  Bytes badChecksum = goodArchive;
  // Turns the 'c' of the name into 'b', which puts the sum one below the stored checksum.
  badChecksum[0] ^= 1;
  Bytes truncatedData = archiveOf({good, {"cipboot", '0', std::string(600, 'B')}});
  // Keeps cipapp's header and data block, cipboot's header and 100 of its 600 bytes.
  truncatedData.resize(size_t{512} * 3 + 100);
  Bytes noEndBlocks = goodArchive;
  // Header and data block of cipapp only; the next header read finds the end of the file.
  noEndBlocks.resize(size_t{512} * 2);
  Bytes oneEndBlock = goodArchive;
  // One block more than before: the first of the two end blocks.
  oneEndBlock.resize(size_t{512} * 3);
  Bytes badSize = goodArchive;
  // 9 is not an octal digit. Sealing again makes the checksum right, so only the size field can be
  // the reason for the refusal.
  putText(badSize, 124, "00000000009");
  seal(badSize);
  const struct {
    const char* what;
    Bytes archive;
  } cases[] = {
      {"absolute path", archiveOf({good, {"/etc/passwd", '0', "x"}})},
      {"absolute path in the prefix", archiveOf({good, {"passwd", '0', "x", "/etc"}})},
      {"parent folder", archiveOf({good, {"../x", '0', "x"}})},
      {"parent folder inside", archiveOf({good, {"sub/../../x", '0', "x"}})},
      {"parent folder in a skipped folder", archiveOf({good, {"..", '5'}})},
      {"symbolic link", archiveOf({good, {"a", '2'}})},
      {"hard link", archiveOf({good, {"a", '1'}})},
      {"character device", archiveOf({good, {"dev", '3'}})},
      {"block device", archiveOf({good, {"dev", '4'}})},
      {"FIFO", archiveOf({good, {"x", '6'}})},
      {"unknown kind", archiveOf({good, {"x", 'L', "long name"}})},
      {"empty name", archiveOf({good, {"", '0', "x"}})},
      {"bad checksum", badChecksum},
      {"bad size digit", badSize},
      {"truncated member", truncatedData},
      {"no end blocks", noEndBlocks},
      {"one end block", oneEndBlock},
      {"empty file", {}},
  };
  for (const auto& refused : cases) {
    upload(refused.archive);
    // Both checks are needed: extract() could report failure and still have left a file in the
    // folder.
    EXPECT_FALSE(archive_.extract("cipupdate.tar")) << refused.what;
    EXPECT_EQ(extracted(), std::vector<std::string>()) << refused.what;
  }
}

TEST_F(UpdateArchiveTest, OpensTheArchiveOnlyAsARegularFileWithoutALink) {
  EXPECT_FALSE(archive_.extract("cipupdate.tar")) << "missing";
  // 1024 zero bytes are two end blocks, an archive that would be accepted as empty. The refusal
  // below therefore comes from the link and not from the content.
  std::ofstream(unit_.file("var/other.tar"), std::ios::binary) << std::string(1024, '\0');
  ASSERT_EQ(::symlink("../../var/other.tar", file("cipupdate.tar").c_str()), 0);
  EXPECT_FALSE(archive_.extract("cipupdate.tar")) << "link";
  ASSERT_EQ(::unlink(file("cipupdate.tar").c_str()), 0);
  ASSERT_EQ(::mkfifo(file("cipupdate.tar").c_str(), 0600), 0);
  EXPECT_FALSE(archive_.extract("cipupdate.tar")) << "FIFO: refused without blocking";
}

TEST(UpdateArchiveHeader, ParsesNamesSizesAndKinds) {
  using Kind = UpdateArchive::Header::Kind;
  // 012345 is an octal literal, 5349 in decimal. No data follows the header here, as parseHeader()
  // looks at the one block only.
  const UpdateArchive::Header file =
      UpdateArchive::parseHeader(header({"cipfpga", '0', "", "pods"}, 012345).data());
  EXPECT_EQ(file.kind, Kind::kRegularFile);
  EXPECT_EQ(file.name, "pods/cipfpga");
  EXPECT_EQ(file.size, 012345u);
  // The byte after the name is the first digit of the mode field, so reading past 100 bytes would
  // show in the result.
  const std::string longest(100, 'n');  // fills its field, no NUL
  EXPECT_EQ(UpdateArchive::parseHeader(header({longest}, 0).data()).name, longest);
  EXPECT_EQ(UpdateArchive::parseHeader(header({"pax", 'x'}, 30).data()).kind,
            Kind::kExtendedHeader);
  EXPECT_EQ(UpdateArchive::parseHeader(Bytes(512, 0).data()).kind, Kind::kEndBlock);
}

TEST(UpdateArchiveHeader, TopLevelNames) {
  // An empty topLevel has two meanings, told apart by refused: "sub/cipapp" is merely skipped,
  // while "/cipapp" makes extract() refuse the archive. "sub/" does yield a name; unpack() leaves
  // folders out by their kind.
  const struct {
    const char* member;
    const char* topLevel;
    bool refused;
  } cases[] = {
      {"cipapp", "cipapp", false},
      {"./cipapp", "cipapp", false},
      {".//cipapp", "cipapp", false},
      {"sub/cipapp", "", false},
      {"./", "", false},
      {"sub/", "sub", false},
      {"/cipapp", "", true},
      {"..", "", true},
      {"a/../cipapp", "", true},
      {"", "", true},
  };
  for (const auto& entry : cases) {
    bool refused = false;
    EXPECT_EQ(UpdateArchive::topLevelName(entry.member, refused), entry.topLevel) << entry.member;
    EXPECT_EQ(refused, entry.refused) << entry.member;
  }
}

}  // namespace
}  // namespace update_archive_test
