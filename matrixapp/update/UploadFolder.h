// The folder the management application uploads update files into through
// the file-transfer service ("/home/adminupgrade_user" on the unit). Every
// path is the unit's, through platform::Env.
//
// Uploaded names are outside input: a file is opened only as a regular file
// reached without a link, and never blocks on a FIFO; a folder that is a
// link is not used at all.
//
// Stateless apart from the path; safe from any thread.
#pragma once

#include <string>

class UploadFolder {
 public:
  static constexpr const char* kUnitPath = "/home/adminupgrade_user";

  explicit UploadFolder(std::string unitPath = kUnitPath) : path_(std::move(unitPath)) {}

  const std::string& path() const { return path_; }

  // Deletes the entries whose status (links followed) is a regular file and
  // every symbolic link, whatever it points to (a folder, nothing): the link
  // itself, never its target. Subfolders and their files and entries of
  // other kinds stay, and so does the folder. A folder that cannot be opened
  // is left alone, one that is a link with a line under switch 1.
  void clear() const;

  // The open descriptor of file `name` for reading (close with
  // platform::Env::close), or -1 with errno set: ELOOP for a link, EINVAL
  // for anything but a regular file, EACCES for a name that is a path.
  int openFile(const std::string& name) const;
  // Whether openFile would open `name`.
  bool fileExists(const std::string& name) const;

 private:
  // The folder itself, opened without following a link: false when it is
  // a link or cannot be opened.
  bool isUsable() const;
  // Whether `entry` (a unit path) is a symbolic link.
  static bool isLink(const std::string& entry);

  std::string path_;
};
