/*
 * Reads, writes and prints the 61-byte user entries for both list packets, keeping the three lists
 * parallel by index.
 */
#include "matrixapp/packets/user/UserList.h"

#include "matrixapp/packets/Packet.h"
#include "matrixapp/packets/ReceivedFields.h"
#include "matrixapp/packets/user/UserChange.h"

namespace user_list {
namespace {

constexpr size_t kPriorityInEntry = 30;
constexpr size_t kPasswordInEntry = 31;

}  // namespace
}  // namespace user_list

void UserList::read(const uint8_t* bytes, size_t size, size_t at, size_t count) {
  // Adds to each list once per entry, which keeps their lengths equal. The count is not checked
  // against size here; both list packets limit it before they call.
  for (size_t i = 0; i < count; ++i, at += kEntrySize) {
    names.push_back(receivedName(bytes, size, at));
    priorities.push_back(receivedByte(bytes, size, at + user_list::kPriorityInEntry));
    passwords.push_back(receivedName(bytes, size, at + user_list::kPasswordInEntry));
  }
}

void UserList::write(uint8_t* out, size_t maximum) const {
  // The names set how many entries are written; a shorter priority or password list gives zeros,
  // not a read past its end.
  for (size_t i = 0; i < names.size() && i < maximum; ++i, out += kEntrySize) {
    names[i].toBytes(out);
    out[user_list::kPriorityInEntry] =
        i < priorities.size() ? static_cast<uint8_t>(priorities[i]) : 0;
    (i < passwords.size() ? passwords[i] : WideName()).toBytes(out + user_list::kPasswordInEntry);
  }
}

void UserList::print(std::ostream& out) const {
  for (size_t i = 0; i < names.size(); ++i)
    out << " [" << std::dec << i + 1 << "]Name[" << names[i] << "]Priority["
        << userPriorityName(i < priorities.size() ? priorities[i] : 0) << "]\n";
}
