// The simulated unit's hardware settings, "unit.conf": `key=value` lines.
// Every read sees the file as it is now (tests and other processes may
// change it): the parsed file is kept and read again only when the file's
// identity, modification time or size changed; set() rewrites the file
// atomically (a new file, so the next read sees it) and keeps unknown lines.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace platform {

class UnitConfig {
 public:
  explicit UnitConfig(std::string file);

  // Writes the defaults when the file does not exist yet; false (errno
  // set) when they cannot be written.
  bool createIfMissing() const;

  // The value of `key`, or `fallback` when the file or the key is missing.
  std::string get(const std::string& key, const std::string& fallback) const;
  long getInt(const std::string& key, long fallback) const;
  double getDouble(const std::string& key, double fallback) const;

  // Port counts of the unit: server_ports (16, 32, 42 or 64) and
  // station_ports (4, 8 or 16); any other value counts as 16.
  int serverPorts() const;
  int stationPorts() const;

  // Sets (or adds) one key. Returns false when the file cannot be written.
  bool set(const std::string& key, const std::string& value);

  // The text of a new unit's file.
  static std::string defaultText();

 private:
  // What tells one version of the file from another.
  struct Stamp {
    ino_t inode = 0;
    long long mtimeNs = -1;
    long long size = -1;
    bool operator==(const Stamp& other) const {
      return inode == other.inode && mtimeNs == other.mtimeNs && size == other.size;
    }
  };

  // The values as the file holds them now; lock_ held.
  const std::map<std::string, std::string>& currentLocked() const;

  std::string file_;
  mutable std::mutex lock_;  // guards the two below
  mutable std::map<std::string, std::string> values_;
  mutable Stamp loaded_;
};

}  // namespace platform
