/*
 * Opens the file stream before the base class is built, lends it the raw pointer, then moves
 * ownership into stream_.
 */
#include "lib/menu/FileWriter.h"

#include <utility>

namespace classlib {

FileWriter::FileWriter(const File& file) : FileWriter(std::make_unique<FileOutputStream>(file)) {}

FileWriter::FileWriter(std::unique_ptr<FileOutputStream> stream)
    : OutputStreamWriter(stream.get()), stream_(std::move(stream)) {}

FileWriter::~FileWriter() = default;

}  // namespace classlib
