// Cip in the name: a server pod.
// What the event receive actions tell device discovery: server pods that a
// neighbouring switch reaches came or went, singly or in batches, and a
// pod's name changed. Discovery lives in a higher layer and installs itself
// here at start-up.
//
// Called on the dispatch thread; a list handed over stays the caller's and
// is valid only during the call.
#pragma once

#include <vector>

#include "matrixapp/base/PortNumbers.h"
#include "matrixapp/base/Uid.h"
#include "matrixapp/base/WideName.h"
#include "matrixapp/db/CipEntry.h"

class RemoteCipEvents {
 public:
  virtual ~RemoteCipEvents() = default;

  // The one installed; null (with a line under switch 1 naming `who`, the
  // receive action that would have called it) when none is.
  static RemoteCipEvents* handler(const char* who);
  // Installs `events` (null uninstalls) and returns the one before; it
  // stays the caller's and must outlive every use.
  static RemoteCipEvents* install(RemoteCipEvents* events);
  // Whether pod events from `port` are taken: the port holds the link of a
  // switch or of a pod with pods behind it. `who` names the receive action
  // in the line (switch 1) written for a refused one.
  static bool isFromSwitchLink(PortNumber port, const char* who);

  // The switch on `port` reaches `cip` (its own port to it `cipPort`), or
  // no longer does.
  virtual void remoteCipConnected(PortNumber port, const Uid& cip, const WideName& name,
                                  PortNumber cipPort) = 0;
  virtual void remoteCipDisconnected(PortNumber port, const Uid& cip, const WideName& name) = 0;
  // The same for a batch; `last` marks the final packet of a list.
  virtual void multipleCipsConnected(PortNumber port, const std::vector<CipEntry>& cips,
                                     bool last) = 0;
  virtual void multipleRemoteCipsDisconnected(PortNumber port, const std::vector<CipEntry>& cips,
                                              bool last) = 0;
  // A station (`kiv`) renamed pod `cip`; the change came in on `port`.
  virtual void cipNameChanged(PortNumber port, const Uid& cip, const WideName& newName,
                              const WideName& oldName, const Uid& kiv) = 0;
};
