// Test helper: a DeviceReports that records what the receive actions told
// discovery, one line each ("cip 130 1 [uid]", "info 131 name [uid]",
// "kiv name 3 name", "ping 132", "wink 131 5 error").
//
//   RecordingReports reports;
//   ScopedInstall<DeviceReports> installed(&reports);
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "matrixapp/db/SystemInformation.h"
#include "matrixapp/packets/devicelink/DeviceReports.h"

// Turns each report into text and appends it to one list, so a test can check the order of calls
// across all kinds of report. There is no lock: reports from another thread must have finished
// before the test reads or clears the list.
class RecordingReports : public DeviceReports {
 public:
  void zorReported(PortNumber port, PortNumber remote, const Uid& uid) override {
    note("zor", port, remote, uid);
  }
  void kivReported(PortNumber port, PortNumber remote, const Uid& uid) override {
    note("kiv", port, remote, uid);
  }
  void cipReported(PortNumber port, PortNumber remote, const Uid& uid) override {
    note("cip", port, remote, uid);
  }
  void systemInfoReported(PortNumber port, const WideName& name,
                          const SystemInformation& info) override {
    std::ostringstream line;
    // Of the system information only identity() is recorded; a difference in its other fields does
    // not show in the line.
    line << "info " << port << " " << name << " " << info.identity();
    lines.push_back(line.str());
  }
  void cipNameReported(PortNumber port, const WideName& name) override {
    noteName("cip", port, name);
  }
  void zorNameReported(PortNumber port, const WideName& name) override {
    noteName("zor", port, name);
  }
  void kivNameReported(PortNumber port, const WideName& name) override {
    noteName("kiv", port, name);
  }
  void retryDevicePing(PortNumber port) override {
    lines.push_back("ping " + std::to_string(port));
  }
  void startWink(PortNumber port, int pattern, bool markError) override {
    // The suffix appears only when the flag is set: port 131 with pattern 5 gives "wink 131 5" or
    // "wink 131 5 error".
    lines.push_back("wink " + std::to_string(port) + " " + std::to_string(pattern) +
                    (markError ? " error" : ""));
  }

  std::vector<std::string> lines;

 private:
  // A stream is used because the Uid is written through its own output operator.
  void note(const char* what, PortNumber port, PortNumber remote, const Uid& uid) {
    std::ostringstream line;
    line << what << " " << port << " " << remote << " " << uid;
    lines.push_back(line.str());
  }
  void noteName(const char* what, PortNumber port, const WideName& name) {
    std::ostringstream line;
    // The word "name" after the kind keeps these lines apart from those of note(), which start
    // with the same kind.
    line << what << " name " << port << " " << name;
    lines.push_back(line.str());
  }
};
