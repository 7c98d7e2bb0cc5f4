// Station update file checks: the CRC after the image and the signature
// record inside it, with images built here and each refusal's result code.
#include "matrixapp/update/UpdateFileCheck.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "lib/io/ByteArrayInputStream.h"
#include "lib/lang/Exception.h"
#include "lib/testsupport/ThrowsExactly.h"
#include "matrixapp/packets/update/UpdateCodes.h"
#include "matrixapp/update/KivFirmwareSignature.h"
#include "platform/TestUnit.h"

namespace update_file_check_test {
namespace {

using Bytes = std::vector<uint8_t>;
using Codes = SoftwareUpdatePurpose;

constexpr size_t kRecordOffset = 512;

// CRC-16/XMODEM bit by bit, from its definition.
uint16_t xmodemCrc(const uint8_t* bytes, size_t count) {
  // A single byte 0x01 shows the steps: it enters as 0x0100, seven shifts make it 0x8000, and the
  // eighth shifts the top bit out and leaves 0x1021.
  uint16_t crc = 0;
  for (size_t i = 0; i < count; ++i) {
    crc ^= static_cast<uint16_t>(bytes[i] << 8);
    for (int bit = 0; bit < 8; ++bit)
      crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
  }
  return crc;
}

// A 60-byte signature record with the given magic, logo and device type.
Bytes signatureRecord(uint32_t magic = 0x12345678, const std::string& logo = "CORVANE",
                      const std::string& deviceType = "QVT-KIV1") {
  // Bytes that no field sets keep the fill 0xEE. The seven letters of the default logo therefore
  // leave byte 19 at 0xEE, and the type "QVT" leaves bytes 23 to 27 so.
  Bytes record(KivFirmwareSignature::kSize, 0xEE);
  // The magic is stored low byte first: 0x12345678 becomes 78 56 34 12.
  for (int i = 0; i < 4; ++i) record[i] = static_cast<uint8_t>(magic >> (8 * i));
  std::memcpy(record.data() + 12, logo.data(), std::min<size_t>(logo.size(), 8));
  std::memcpy(record.data() + 20, deviceType.data(), std::min<size_t>(deviceType.size(), 8));
  return record;
}

// An image of `size` bytes with the record at offset 512 (when it fits),
// followed by its CRC, low byte first.
Bytes imageFile(size_t size, const Bytes& record = signatureRecord()) {
  Bytes file(size);
  for (size_t i = 0; i < size; ++i) file[i] = static_cast<uint8_t>(i * 7 + 3);
  // A record that does not fit is cut at the end of the image, which lets a test build a file that
  // is too short. The CRC is computed afterwards, so it matches whatever record was put in.
  for (size_t i = 0; i < record.size() && kRecordOffset + i < size; ++i)
    file[kRecordOffset + i] = record[i];
  const uint16_t crc = xmodemCrc(file.data(), file.size());
  file.push_back(static_cast<uint8_t>(crc & 0xFF));
  file.push_back(static_cast<uint8_t>(crc >> 8));
  return file;
}

// Gives each test a unit of its own and one fixed path in it, where write() puts the file that the
// check then opens by its absolute name.
class UpdateFileCheckTest : public ::testing::Test {
 protected:
  static constexpr const char* kPath = "/home/adminupgrade_user/kivapp";

  void write(const Bytes& bytes) const {
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the check opens the file. Opening it also drops the content of an earlier write.
    std::ofstream(unit_.file("home/adminupgrade_user/kivapp"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  int32_t checkFile(const Bytes& bytes) const {
    write(bytes);
    return UpdateFileCheck().check(kPath);
  }

  platform::TestUnit unit_;
};

TEST_F(UpdateFileCheckTest, GoodImagesPass) {
  // The record covers bytes 512 to 571. An image of 570 bytes holds its first 58, and the two CRC
  // bytes take the place of the last two, so the record can still be read in full.
  EXPECT_EQ(checkFile(imageFile(570)), Codes::SUCCESS)
      << "572 bytes: the smallest file holding the record";
  // 5000 image bytes make four full chunks and one of 904, so the CRC has to carry over from chunk
  // to chunk.
  EXPECT_EQ(checkFile(imageFile(5000)), Codes::SUCCESS) << "several 1024-byte chunks";
  // A magic of 0x12345679 is accepted as well as the default one; SignatureFieldsAreChecked shows
  // 0x12345677 being refused.
  EXPECT_EQ(checkFile(imageFile(1024 + 600, signatureRecord(0x12345679))), Codes::SUCCESS);
}

TEST_F(UpdateFileCheckTest, TheCrcIsStoredLowByteFirstAfterTheImage) {
  Bytes file = imageFile(2048);
  // This only proves the byte order while the two CRC bytes of this image differ; keep that in
  // mind when changing its size or pattern.
  std::swap(file[file.size() - 1], file[file.size() - 2]);
  EXPECT_EQ(checkFile(file), Codes::INVALID_UPDATE_FILE);
}

TEST_F(UpdateFileCheckTest, AChangedImageByteFailsTheCrc) {
  // The first byte, one behind the signature record and the last image byte. All three lie outside
  // bytes 512 to 571, so the record stays valid and the CRC has to catch the change.
  for (size_t at : {size_t{0}, size_t{700}, size_t{2047}}) {
    Bytes file = imageFile(2048);
    file[at] ^= 0x01;
    EXPECT_EQ(checkFile(file), Codes::INVALID_UPDATE_FILE) << at;
  }
}

// A sector message travels in one link frame of at most 255 bytes, where
// each byte 0x9A to 0x9D takes two: 111 of them in a sector still fit, a
// sector made of them only does not (the station would never get it).
TEST_F(UpdateFileCheckTest, ASectorThatCannotBeFramedMakesTheFileInvalid) {
  const struct {
    size_t escaped;  // bytes 0x9A..0x9D at the start of sector 2
    int32_t result;
  } cases[] = {{111, Codes::SUCCESS}, {128, Codes::INVALID_UPDATE_FILE}};
  // By the one-extra-byte rule, 111 such bytes make the 128 of the sector 239, while 128 make it
  // 256, more than a whole frame holds even before anything else is added.
  for (const auto& c : cases) {
    Bytes file = imageFile(2048);
    file.resize(file.size() - 2);
    // Sector 2 starts at 2 * 128 = 256, ahead of the signature record. The remainder of i by 4
    // runs through all four values from 0x9A to 0x9D.
    for (size_t i = 0; i < 128; ++i) file[256 + i] = i < c.escaped ? 0x9A + i % 4 : 0x11;
    // The CRC is made anew for the changed image; with the old one both cases would fail at the
    // checksum and never reach the sector check.
    const uint16_t crc = xmodemCrc(file.data(), file.size());
    file.push_back(static_cast<uint8_t>(crc & 0xFF));
    file.push_back(static_cast<uint8_t>(crc >> 8));
    EXPECT_EQ(checkFile(file), c.result) << c.escaped;
  }
}

TEST_F(UpdateFileCheckTest, FilesTooShortAreInvalid) {
  EXPECT_EQ(checkFile({}), Codes::INVALID_UPDATE_FILE) << "no stored CRC";
  EXPECT_EQ(checkFile({0x00}), Codes::INVALID_UPDATE_FILE) << "half a stored CRC";
  // This file passes the checksum step, as no image bytes leave the CRC at 0, and fails only when
  // the signature step runs out of data on its way to offset 512.
  EXPECT_EQ(checkFile({0x00, 0x00}), Codes::INVALID_UPDATE_FILE) << "CRC of nothing, no record";
  EXPECT_EQ(checkFile(imageFile(569)), Codes::INVALID_UPDATE_FILE) << "571 bytes: record cut short";
}

TEST_F(UpdateFileCheckTest, SignatureFieldsAreChecked) {
  struct Case {
    Bytes record;
    int32_t result;
    const char* what;
  };
  const std::string logoWithNul("CORVANE\0", 8);
  const Case cases[] = {
      {signatureRecord(0x12345677), Codes::INVALID_UPDATE_FILE, "other magic"},
      {signatureRecord(0x78563412), Codes::INVALID_UPDATE_FILE, "magic in the wrong byte order"},
      {signatureRecord(0x12345678, logoWithNul), Codes::SUCCESS, "logo then NUL"},
      {signatureRecord(0x12345678, "CORVANE "), Codes::SUCCESS, "logo then blank"},
      {signatureRecord(0x12345678, " CORVANE"), Codes::SUCCESS, "blank then logo"},
      {signatureRecord(0x12345678, "CORVANES"), Codes::INVALID_UPDATE_FILE, "eighth letter"},
      {signatureRecord(0x12345678, "corvane "), Codes::INVALID_UPDATE_FILE, "lower case"},
      {signatureRecord(0x12345678, "CORVANE", "QVT"), Codes::SUCCESS, "device type QVT only"},
      {signatureRecord(0x12345678, "CORVANE", "QVTXYZ12"), Codes::SUCCESS, "QVT then anything"},
      {signatureRecord(0x12345678, "CORVANE", "QV-KIV01"), Codes::INVALID_UPDATE_FILE,
       "other type"},
  };
  // Each record goes into an image with a matching CRC, so a refusal comes from the record's own
  // fields.
  for (const Case& c : cases) EXPECT_EQ(checkFile(imageFile(1000, c.record)), c.result) << c.what;
}

TEST_F(UpdateFileCheckTest, NamesThatAreNoRegularFileAreInvalidPathnames) {
  EXPECT_EQ(UpdateFileCheck().check(""), Codes::INVALID_PATHNAME);
  EXPECT_EQ(UpdateFileCheck().check("/home/adminupgrade_user/missing"), Codes::INVALID_PATHNAME);
  // This is the folder that holds the test file, not a file itself.
  EXPECT_EQ(UpdateFileCheck().check("/home/adminupgrade_user"), Codes::INVALID_PATHNAME);
}

TEST_F(UpdateFileCheckTest, OpenAndReadFailuresGiveTheirStepsCodes) {
  write(imageFile(1000));
  struct Case {
    platform::FaultOp op;
    unsigned after;
    int32_t result;
    const char* what;
  };
  // The number after the operation is how many such calls go through first: 0 hits the open of the
  // checksum step, 1 that of the signature step.
  const Case cases[] = {
      {platform::FaultOp::Open, 0, Codes::FAILED_TO_OPEN_FILE, "open for the checksum"},
      {platform::FaultOp::Open, 1, Codes::FAILED_TO_OPEN_FILE, "open for the signature"},
      {platform::FaultOp::Read, 0, Codes::INVALID_UPDATE_FILE, "read for the checksum"},
  };
  for (const Case& c : cases) {
    unit_.faults().add({c.op, kPath, 0, c.after, 1, EIO});
    EXPECT_EQ(UpdateFileCheck().check(kPath), c.result) << c.what;
    // The second check of the same file has to pass, which shows that the fault struck once and
    // does not leak into the next case.
    EXPECT_EQ(UpdateFileCheck().check(kPath), Codes::SUCCESS) << "after " << c.what;
  }
}

TEST(KivFirmwareSignatureTest, RefusalsNameTheFailedCheck) {
  struct Case {
    Bytes record;
    const char* message;
  };
  // Each record is right up to the field under test. The first is one byte short and has a zero
  // magic too, yet the message must be about the missing data.
  const Case cases[] = {
      {Bytes(59, 0), "KivFirmwareSignature::readFrom: out of data"},
      {signatureRecord(0), "KivFirmwareSignature::readFrom: invalid magic number"},
      {signatureRecord(0x12345678, "CORV ANE"), "KivFirmwareSignature::readFrom: invalid logo"},
      {signatureRecord(0x12345678, "CORVANE", "qvt"),
       "KivFirmwareSignature::readFrom: invalid device type"},
  };
  for (const Case& c : cases) {
    classlib::ByteArrayInputStream stream(c.record.data(), static_cast<int>(c.record.size()));
    KivFirmwareSignature signature;
    EXPECT_TRUE(classlib::testsupport::throwsExactly<classlib::IoException>(
        [&] { signature.readFrom(stream); }, c.message));
  }
}

}  // namespace
}  // namespace update_file_check_test
