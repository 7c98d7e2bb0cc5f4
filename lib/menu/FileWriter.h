// Writes text to a file it opens and owns: an OutputStreamWriter on a
// FileOutputStream (created with mode 0640, or truncated). Destroying the
// writer closes the file even without close(); close() closes it earlier
// and reports a failure. Opening fails as FileOutputStream does
// ("FileOutputStream::open"), leaving nothing allocated.
//
//   FileWriter pid(File("/var/run/menu.pid"));
//   pid.write(String(getpid()) + "\n");
//   pid.close();
#pragma once

#include <memory>

#include "lib/io/File.h"
#include "lib/io/FileOutputStream.h"
#include "lib/io/OutputStreamWriter.h"

namespace classlib {

class FileWriter : public OutputStreamWriter {
 public:
  explicit FileWriter(const File& file);
  ~FileWriter() override;

 private:
  explicit FileWriter(std::unique_ptr<FileOutputStream> stream);

  std::unique_ptr<FileOutputStream> stream_;
};

}  // namespace classlib
