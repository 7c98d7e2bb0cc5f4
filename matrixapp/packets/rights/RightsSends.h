// The sender facade's rights, hotkey and server-list operations (see
// PaxonHandlerZor).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "matrixapp/base/PortNumbers.h"

class Uid;
class WideName;

class RightsSends {
 public:
  // The sender facade seen as this family's operations. Code of a family
  // sends through these, so a change to another family's sends leaves it
  // alone.
  static RightsSends& instance();

  static constexpr size_t kMaxListed = 1024;
  static constexpr size_t kRightsPerPacket = 16;
  // No station port is left out.
  static constexpr PortNumber kAllStations = -1;

  // DatabaseUserData GOT RIGHTS when `ok`, else ERROR USER RIGHTS.
  void replyUserRights(PortNumber port, const Uid& destination, const WideName& user, bool ok);
  // DatabaseUserData GOT_HOTKEYS when `ok`, else ERROR_HOTKEYS.
  void replyUserHotkeys(PortNumber port, const Uid& destination, const WideName& user, bool ok);
  // DatabaseUserData GET RIGHTS.
  void sendGetUserRights(PortNumber port, const Uid& destination, const WideName& user);
  // DatabaseResult DELETED_SERVERS and GOT SERVER LIST.
  void replyDeletedServers(PortNumber port, const Uid& destination, bool result);
  void replyGotServerList(PortNumber port, const Uid& destination, bool result);

  // The user's rights: one DatabaseRightsNet to the management software,
  // else DatabaseRights packets of at most kRightsPerPacket servers, the
  // last flagged (an empty list gives one flagged packet). Lists of
  // different lengths or of more than kMaxListed servers send nothing.
  void sendUserRights(PortNumber port, const Uid& destination, const WideName& user,
                      const std::vector<Uid>& servers, const std::vector<uint32_t>& rights);
  // One DatabaseHotkeys with the pairs (lists of different lengths send
  // nothing; pairs beyond 12 are not sent).
  void sendUserHotkeys(PortNumber port, const Uid& destination, const WideName& user,
                       const std::vector<Uid>& servers, const std::vector<uint32_t>& hotkeys);
  // The servers: one DatabaseServerListNet to the management software,
  // else DatabaseServerList packets of at most 5, the last flagged (an
  // empty list gives one flagged packet). Lists of different lengths or of
  // more than kMaxListed servers send nothing.
  void sendServers(PortNumber port, const Uid& destination, const std::vector<WideName>& names,
                   const std::vector<Uid>& uids);
  // A pod's list answered for it (`source`): one DatabaseServerListNet,
  // only to the management software.
  void sendServers(PortNumber port, const Uid& destination, const Uid& source,
                   const std::vector<WideName>& names, const std::vector<Uid>& uids);
  // EventDeviceMultiple packets of type 28 naming `servers` (five to a
  // packet, never flagged last); nothing for an empty list or more than
  // kMaxListed.
  void sendMultipleDeviceRemovedEvent(PortNumber port, const Uid& destination,
                                      const std::vector<Uid>& servers);
  // The removal event to the station on every station port but `except`.
  void tellStationsServersRemoved(const std::vector<Uid>& servers, PortNumber except);

 protected:
  ~RightsSends() = default;
};
