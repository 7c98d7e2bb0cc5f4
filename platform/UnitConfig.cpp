/*
 * Keeps settings as key=value lines in a text file and answers from a parsed copy of it. Each read
 * compares the file's inode, time and size with those of the copy and parses again when they
 * differ, so changes by other processes are seen. `set` writes the file only and leaves the copy
 * to the next read. The typed getters go through `get` and use a fallback or default for values
 * they cannot accept.
 */
#include "platform/UnitConfig.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include "platform/StateFile.h"

namespace platform {
namespace {

std::string trim(const std::string& s) {
  // "\r" is trimmed too, so lines ending in CR LF parse alike.
  const auto first = s.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  const auto last = s.find_last_not_of(" \t\r");
  return s.substr(first, last - first + 1);
}

// Splits "key=value"; false for blank lines and comments.
bool splitLine(const std::string& line, std::string& key, std::string& value) {
  const std::string text = trim(line);
  if (text.empty() || text[0] == '#') return false;
  const auto eq = text.find('=');
  if (eq == std::string::npos) return false;
  key = trim(text.substr(0, eq));
  // Split at the first "=", so "a=b=c" gives "a" and the value "b=c".
  value = trim(text.substr(eq + 1));
  return !key.empty();
}

bool readLines(const std::string& file, std::vector<std::string>& lines) {
  std::ifstream in(file);
  if (!in) return false;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return true;
}

}  // namespace

UnitConfig::UnitConfig(std::string file) : file_(std::move(file)) {}

std::string UnitConfig::defaultText() {
  return "# Simulated unit hardware\n"
         "server_ports=16\n"
         "station_ports=16\n"
         "board_rev=1\n"
         "fpga_loaded=1\n"
         "eth0_addr=127.0.0.1\n"
         "eth0_netmask=255.0.0.0\n"
         "eth0_broadcast=127.255.255.255\n"
         "eth0_hwaddr=02:00:00:00:00:01\n"
         "eth0_gateway=0.0.0.0\n"
         "time_scale=1\n";
}

bool UnitConfig::createIfMissing() const {
  std::lock_guard<std::mutex> hold(lock_);
  std::ifstream probe(file_);
  if (probe) return true;
  return writeFileAtomically(file_, defaultText());
}

// The caller must hold lock_ and finish with the reference before releasing it, as a later call
// may refill the map.
const std::map<std::string, std::string>& UnitConfig::currentLocked() const {
  struct stat st {};
  // When the file is missing this stays at its default, which differs from the stamp of a file
  // loaded before, so old values are dropped.
  Stamp now;
  if (::stat(file_.c_str(), &st) == 0)
    now = {st.st_ino, static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec,
           static_cast<long long>(st.st_size)};
  if (now == loaded_) return values_;
  values_.clear();
  std::vector<std::string> lines;
  // The stamp was taken before this read: if the file is replaced in between, the stamp is the
  // older one and the next call loads again.
  readLines(file_, lines);
  std::string key, value;
  // Of two lines with the same key the later one wins.
  for (const auto& line : lines)
    if (splitLine(line, key, value)) values_[key] = value;
  loaded_ = now;
  return values_;
}

std::string UnitConfig::get(const std::string& key, const std::string& fallback) const {
  std::lock_guard<std::mutex> hold(lock_);
  const auto& values = currentLocked();
  const auto it = values.find(key);
  return it == values.end() ? fallback : it->second;
}

long UnitConfig::getInt(const std::string& key, long fallback) const {
  const std::string text = get(key, "");
  if (text.empty()) return fallback;
  char* end = nullptr;
  // Base 0 also takes "0x10" as 16 and "010" as 8. The number must fill the whole text: "16x"
  // gives the fallback.
  const long value = std::strtol(text.c_str(), &end, 0);
  return (end && *end == '\0') ? value : fallback;
}

double UnitConfig::getDouble(const std::string& key, double fallback) const {
  const std::string text = get(key, "");
  if (text.empty()) return fallback;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  return (end && *end == '\0') ? value : fallback;
}

int UnitConfig::serverPorts() const {
  const long n = getInt("server_ports", 16);
  // Other counts are not accepted; 20 gives 16.
  return (n == 16 || n == 32 || n == 42 || n == 64) ? static_cast<int>(n) : 16;
}

int UnitConfig::stationPorts() const {
  const long n = getInt("station_ports", 16);
  return (n == 4 || n == 8 || n == 16) ? static_cast<int>(n) : 16;
}

bool UnitConfig::set(const std::string& key, const std::string& value) {
  std::lock_guard<std::mutex> hold(lock_);
  std::vector<std::string> lines;
  // Without a readable file the default text is the start, so the first `set` in a new folder
  // keeps the other defaults.
  if (!readLines(file_, lines)) {
    std::istringstream in(defaultText());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
  }
  bool found = false;
  std::string k, v;
  for (auto& line : lines) {
    // Goes on after a match, so duplicates all get the new value. Comments and other lines are
    // kept as they are.
    if (splitLine(line, k, v) && k == key) {
      line = key;
      line += "=";
      line += value;
      found = true;
    }
  }
  if (!found) lines.push_back(key + "=" + value);
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  return writeFileAtomically(file_, text);
}

}  // namespace platform
