// Stream fixtures for the stream tests.
//
// RecordingOutputStream logs every call that reaches it, in order, as
// "write:<bytes>" (an array write), "byte:<byte>" (a one-byte write),
// "flush" and "close"; it can be made to throw IoException
// "RecordingOutputStream::<operation>" from any of them.
//
// ScriptedInputStream hands out `data`: each read gives at most
// `maxPerRead` bytes (the one-byte read one); at the end of the data a
// read returns `endResult` (-1, or 0 for a source that delivers nothing),
// the one-byte read -1. available() reports `reportedAvailable` when it is
// set, else the bytes left. It counts reads and remembers what the last
// one asked for.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "lib/io/InputStream.h"
#include "lib/io/OutputStream.h"
#include "lib/lang/Exception.h"

namespace classlib::testsupport {

class RecordingOutputStream : public Object, public OutputStream {
 public:
  void close() override { record("close", "close", failClose); }
  void flush() override { record("flush", "flush", failFlush); }
  void write(const uint8_t* buffer, int length) override {
    record("write:" + std::string(reinterpret_cast<const char*>(buffer), length), "write",
           failWrite);
  }
  void write(int byte) override {
    record("byte:" + std::string(1, static_cast<char>(byte)), "write", failWrite);
  }

  // The bytes of every write, in order.
  std::string bytes() const {
    std::string all;
    for (const auto& call : calls) {
      const auto colon = call.find(':');
      if (colon != std::string::npos) all += call.substr(colon + 1);
    }
    return all;
  }
  int count(const std::string& call) const {
    return static_cast<int>(std::count(calls.begin(), calls.end(), call));
  }

  std::vector<std::string> calls;
  bool failWrite = false;
  bool failFlush = false;
  bool failClose = false;

 private:
  void record(const std::string& call, const char* operation, bool fail) {
    if (fail) throw new IoException(String("RecordingOutputStream::") + operation);
    calls.push_back(call);
  }
};

class ScriptedInputStream : public Object, public InputStream {
 public:
  explicit ScriptedInputStream(std::string bytes) : data(std::move(bytes)) {}

  int available() override {
    return reportedAvailable.empty() ? left() : reportedAvailable.front();
  }
  void close() override { ++closes; }
  int read() override {
    ++reads;
    lastAsked = 1;
    return left() > 0 ? static_cast<uint8_t>(data[position++]) : -1;
  }
  int read(uint8_t* buffer, int length) override {
    ++reads;
    lastAsked = length;
    if (left() == 0) return endResult;
    const int count = std::min({length, left(), maxPerRead});
    std::memcpy(buffer, data.data() + position, static_cast<size_t>(count));
    position += static_cast<size_t>(count);
    return count;
  }

  int left() const { return static_cast<int>(data.size() - position); }

  std::string data;
  size_t position = 0;
  int maxPerRead = 1 << 30;
  int endResult = -1;
  // When not empty, available() reports its first value.
  std::vector<int> reportedAvailable;
  int reads = 0;
  int lastAsked = 0;
  int closes = 0;
};

}  // namespace classlib::testsupport
