// The sender facade's user operations (see PaxonHandlerZor).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "matrixapp/base/PortNumbers.h"

class Uid;
class WideName;

class UserSends {
 public:
  // The sender facade seen as this family's operations. Code of a family
  // sends through these, so a change to another family's sends leaves it
  // alone.
  static UserSends& instance();

  static constexpr size_t kMaxUsers = 295;

  // DatabaseResult answers to the user packets, with the result.
  void replyUserCreated(PortNumber port, const Uid& destination, bool result);
  void replyUserUpdated(PortNumber port, const Uid& destination, bool result);
  void replyUserDeleted(PortNumber port, const Uid& destination, bool result);
  void replyNameChanged(PortNumber port, const Uid& destination, bool result);
  void replyGotUserList(PortNumber port, const Uid& destination, bool result);
  // The users in the three parallel lists: one DatabaseUserListNet to the
  // management software, else DatabaseUserList packets of at most 3 users,
  // the last flagged (an empty list gives one flagged packet). Lists of
  // different lengths or of more than kMaxUsers users send nothing.
  void sendUsers(PortNumber port, const Uid& destination, const std::vector<WideName>& names,
                 const std::vector<uint32_t>& priorities, const std::vector<WideName>& passwords);
  // Tells the SNMP agent (port 117) that its user was deleted by `device`;
  // not printed.
  void sendSnmpUserEvent(const Uid& device);

 protected:
  ~UserSends() = default;
};
