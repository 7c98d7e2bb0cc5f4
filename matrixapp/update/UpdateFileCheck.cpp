/*
 * Decides whether an update file can be sent by running four steps in a fixed order that share one
 * field, stage_. Each step stores the code to report before the work that may fail and sets
 * SUCCESS as its last act, so an exception leaves the right code behind for check() to return. The
 * three steps that read the content each open the file anew and start from its first byte.
 */
#include "matrixapp/update/UpdateFileCheck.h"

#include "lib/io/FileInputStream.h"
#include "lib/lang/Exception.h"
#include "lib/lang/Math.h"
#include "matrixapp/packets/update/UpdateCodes.h"
#include "matrixapp/update/Crc16.h"
#include "matrixapp/update/KivFirmwareSignature.h"
#include "matrixapp/update/engine/TransferSendHandler.h"

namespace update_file_check {

constexpr int kChunkSize = 1024;
constexpr int kCrcSize = 2;

// Reads exactly `count` bytes (or throws) and returns how many it read.
int readExactly(classlib::InputStream& stream, uint8_t* buffer, int count, const char* where) {
  // One read may deliver fewer than `count` bytes, so callers loop on the returned number.
  // Throwing on zero or less keeps those loops from spinning at the end of the file.
  const int read = stream.read(buffer, count);
  if (read <= 0) throw new classlib::IoException(where);
  return read;
}

}  // namespace update_file_check

int32_t UpdateFileCheck::check(const classlib::String& fileName) {
  stage_ = SoftwareUpdatePurpose::SUCCESS;
  try {
    checkUpdateFileName(fileName);
    const classlib::File file(fileName);
    checkValidChecksum(file);
    checkSignature(file);
    checkSectorsFitAFrame(file);
  } catch (classlib::Throwable* failure) {
    delete failure;
    // A failure while the stage is SUCCESS arose between two steps, and without this line it would
    // be returned as a pass.
    if (stage_ == SoftwareUpdatePurpose::SUCCESS) stage_ = SoftwareUpdatePurpose::UNKNOWN_ERROR;
  }
  return stage_;
}

void UpdateFileCheck::checkUpdateFileName(const classlib::String& fileName) {
  stage_ = SoftwareUpdatePurpose::INVALID_PATHNAME;
  if (fileName.length() == 0)
    throw new classlib::NullPointerException("DefaultUpdateModuleImpl::checkUpdateFileName");
  const classlib::File file(fileName);
  if (!file.exists() || !file.isFile())
    throw new classlib::RuntimeException("DefaultUpdateModuleImpl::checkUpdateFileName");
  stage_ = SoftwareUpdatePurpose::SUCCESS;
}

void UpdateFileCheck::checkValidChecksum(const classlib::File& file) {
  stage_ = SoftwareUpdatePurpose::FAILED_TO_OPEN_FILE;
  classlib::FileInputStream stream(file);
  stage_ = SoftwareUpdatePurpose::INVALID_UPDATE_FILE;
  Crc16 crc;
  uint8_t chunk[update_file_check::kChunkSize];
  // Covers all but the last two bytes: with full reads, a 5002-byte file is taken as four times
  // 1024, then 904. Below two bytes the count is negative, the loop is skipped and the reads after
  // it refuse the file.
  for (int remaining = file.length() - update_file_check::kCrcSize; remaining > 0;) {
    const int count = update_file_check::readExactly(
        stream, chunk, classlib::Math::min(update_file_check::kChunkSize, remaining),
        "DefaultUpdateModuleImpl::checkValidChecksum");
    crc.update(chunk, count);
    remaining -= count;
  }
  // The loop has left the stream at the stored CRC. Bytes 0x21 and 0x10 give 33 + 16 * 256 = 4129,
  // which is 0x1021; a negative value means the file ended early.
  const int low = stream.read();
  const int high = stream.read();
  if (low < 0 || high < 0 || low + high * 256 != crc.getValue())
    throw new classlib::IoException("DefaultUpdateModuleImpl::checkValidChecksum");
  stage_ = SoftwareUpdatePurpose::SUCCESS;
}

void UpdateFileCheck::checkSignature(const classlib::File& file) {
  stage_ = SoftwareUpdatePurpose::FAILED_TO_OPEN_FILE;
  classlib::FileInputStream stream(file);
  stage_ = SoftwareUpdatePurpose::INVALID_UPDATE_FILE;
  uint8_t skipped[kSignatureOffset];
  // Each pass overwrites the start of the buffer, since only the stream's position matters here.
  for (int remaining = kSignatureOffset; remaining > 0;)
    remaining -= update_file_check::readExactly(stream, skipped, remaining,
                                                "KivFirmwareSignature::readFrom: out of data");
  KivFirmwareSignature signature;
  signature.readFrom(stream);
  stage_ = SoftwareUpdatePurpose::SUCCESS;
}

void UpdateFileCheck::checkSectorsFitAFrame(const classlib::File& file) {
  stage_ = SoftwareUpdatePurpose::FAILED_TO_OPEN_FILE;
  classlib::FileInputStream stream(file);
  stage_ = SoftwareUpdatePurpose::INVALID_UPDATE_FILE;
  uint8_t sector[TransferSendHandler::kSectorSize];
  // Sectors are counted from 0 over the whole file, stored CRC included. The inner loop joins
  // short reads, so only the last sector can be smaller than kSectorSize.
  for (int n = 0;; ++n) {
    int count = 0;
    for (int got;
         count < TransferSendHandler::kSectorSize &&
         (got = stream.read(sector + count, TransferSendHandler::kSectorSize - count)) > 0;)
      count += got;
    if (count == 0) break;
    if (!TransferSendHandler::sectorFitsAFrame(n, sector, count))
      throw new classlib::IoException("UpdateFileCheck::checkSectorsFitAFrame");
  }
  stage_ = SoftwareUpdatePurpose::SUCCESS;
}
