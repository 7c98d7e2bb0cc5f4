/*
 * Turns the codes of the update and transfer packets into the names their prints show. Each
 * function looks its code up in a constant table of its own, and a code without an entry comes
 * back from nameOf as an empty string, which two of the functions replace with a fixed text. Some
 * names include a closing bracket that their print then leaves out, so names and prints have to be
 * changed together.
 */
#include "matrixapp/packets/update/UpdateCodes.h"

#include "matrixapp/packets/CodeNames.h"
#include "matrixapp/packets/Packet.h"

namespace update_codes {
namespace {

// Every purpose but 144, whose spelling depends on the packet.
const char* commonPurposeName(int32_t purpose) {
  using P = SoftwareUpdatePurpose;
  // 144 must stay out of this table, as both callers handle it first with their own spelling; a
  // lookup of 144 here would give an empty name.
  static const code_names::NamedCode kNames[] = {
      {P::SUCCESS, "SUCCESS"},
      {P::INVALID_DEVICE, "INVALID DEVICE"},
      {P::INVALID_PATHNAME, "INVALID_PATHNAME"},
      {P::INVALID_UID, "INVALID UID"},
      {P::FAILED_TO_OPEN_FILE, "FAILED TO OPEN_FILE"},
      {P::INVALID_UPDATE_FILE, "INVALID UPDATE FILE"},
      {P::FAILED_TO_OPEN_DEVICE, "FAILED TO OPEN DEVICE"},
      {P::TRANSMISSION_FAILED, "TRANSMISSION FAILED"},
      {P::UNKNOWN_ERROR, "UNKNOWN ERROR"},
      {P::CIP_DATALINK_DOWN, "CIP DATALINK DOWN"},
      {P::NO_RESPONSE_FROM_CIP, "NO RESPONSE FROM CIP"},
      {P::CIP_UPDATE_FAILED, "CIP UPDATE FAILED"},
      {P::CANCEL_REQUEST, "CANCEL_REQUEST"},
      {P::CANCEL_DONE, "CANCEL_DONE"},
      {P::START_UPGRADE, "START UPGRADE"},
      {P::UPGRADE_ENDED, "UPGRADE_ENDED"},
      {P::UPGRADE_STARTED, "UPGRADE_STARTED"},
      {P::GET_RESULTS, "GET_RESULTS"},
      {P::BUSY, "BUSY"},
  };
  return code_names::nameOf(kNames, purpose);
}

}  // namespace
}  // namespace update_codes

const char* SoftwareUpdatePurpose::upgradeName(int32_t purpose) {
  return purpose == REFUSE_INVALID ? "REFUSE INVALID" : update_codes::commonPurposeName(purpose);
}

const char* SoftwareUpdatePurpose::multipleNetName(int32_t purpose) {
  return purpose == REFUSE_INVALID ? "REFUSE_INVALID" : update_codes::commonPurposeName(purpose);
}

// The codes 1-8 and 32-34 have the same values as in SoftwareUpdatePurpose, but several names are
// spelled differently (INVALID_DEVICE here, INVALID DEVICE there), so one table cannot serve both.
const char* SoftwareUpdateFailCode::name(int32_t code) {
  static const code_names::NamedCode kNames[] = {
      {INVALID_DEVICE, "INVALID_DEVICE"},
      {INVALID_PATHNAME, "INVALID_PATHNAME"},
      {INVALID_UID, "INVALID_UID"},
      {FAILED_TO_OPEN_FILE, "FAILED_TO_OPEN_FILE"},
      {INVALID_UPDATE_FILE, "INVALID_UPDATE_FILE"},
      {FAILED_TO_OPEN_DEVICE, "FAILED_TO_OPEN_DEVICE"},
      {TRANSMISSION_FAILED, "TRANSMISSION_FAILED"},
      {UNKNOWN_ERROR, "UNKNOWN_ERROR"},
      {CIP_DATALINK_DOWN, "CIP_DATALINK_DOWN"},
      {NO_RESPONSE_FROM_CIP, "NO_RESPONSE_FROM_CIP"},
      {CIP_UPDATE_FAILED, "CIP_UPDATE_FAILED"},
      {NOT_FOUND, "NOT_FOUND"},
      {IN_PROGRESS, "IN_PROGRESS"},
      {CANCELLED, "CANCELLED"},
  };
  const char* known = code_names::nameOf(kNames, code);
  // The first character tells whether a name was found. Code 0 has no entry, for example, so
  // nameOf yields an empty string and the result is NOT_DEFINED.
  return *known ? known : "NOT_DEFINED";
}

const char* SoftwareUpdateStatusAction::name(int32_t action) {
  static const code_names::NamedCode kNames[] = {
      {SET, "SET]"}, {GET, "GET]"}, {RESPONSE, "RESPONSE]"}};
  return code_names::nameOf(kNames, action);
}

// The values have gaps: 6, 7, 10 and 11 have no entry, so a packet with type 6 prints as
// TransferType[] and keeps its number unseen.
const char* TransferType::name(int32_t type) {
  static const code_names::NamedCode kNames[] = {
      {FIRMWARE, "FIRMWARE"},
      {FPGA, "FPGA"},
      {APP, "APP"},
      {BOOT, "BOOT"},
      {CPLD, "CPLD"},
      {APP_SETTINGS, "APP SETTINGS"},
      {SYSTEM_TABLE, "SYSTEM TABLE"},
      {COPROCESSOR1, "COPROCESSOR1"},
      {COPROCESSOR2, "COPROCESSOR2"},
  };
  return code_names::nameOf(kNames, type);
}

// The table covers 0 to 7 without a gap; code 8 prints as Exception[].
const char* TransferExceptionCode::name(int32_t code) {
  static const code_names::NamedCode kNames[] = {
      {COMPLETE, "COMPLETE"},
      {NOT_SUPPORTED, "NOT SUPPORTED"},
      {SEQUENCE_ERROR, "SEQUENCE ERROR"},
      {START_FILE, "START FILE"},
      {DELETE_FILE, "DELETE FILE"},
      {RESTART, "RESTART"},
      {BUSY, "BUSY"},
      {FORCE_BOOT, "FORCE BOOT"},
  };
  return code_names::nameOf(kNames, code);
}

const char* ScpCode::name(int32_t code) {
  static const code_names::NamedCode kNames[] = {
      {PROGRAM_INIT, "PROGRAM_INIT]"},
      {DOWNLOAD, "DOWNLOAD]"},
      {SECTOR_DONE, "SECTOR_DONE]"},
      {RUN, "RUN]"},
      {VERSION, "VERSION]"},
      {BOOT_VERSION, "BOOT_VERSION]"},
      {PROGRAM_FPGA_INIT, "PROGRAM_FPGA_INIT]"},
      {PROGRAM_FPGA, "PROGRAM_FPGA]"},
      {SYSTEM_ID, "SYSTEM_ID]"},
      {ASSIGN_UID, "ASSIGN_UID]"},
      {PRODUCT_QUERY, "PRODUCT_QUERY]"},
  };
  const char* known = code_names::nameOf(kNames, code);
  // The replacement needs the bracket too, because TransferSend::print opens "SCP [" and relies on
  // the name to close it: code 19 gives SCP [SECTOR_DONE], code 22 gives SCP [INVALID].
  return *known ? known : "INVALID]";
}
