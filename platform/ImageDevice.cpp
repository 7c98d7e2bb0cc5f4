/*
 * Serves a fixed-size device from an image file. open() gives each caller a handle with its own
 * descriptor and position; the handle cuts transfers to the device's size, performs them, and
 * reports them through transferLogged(). Handles refer back to the device, so it must outlive
 * them. The image must exist before open(), which does not create it; createBlank() does.
 */
#include "platform/ImageDevice.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace platform {

class ImageHandle : public SimHandle {
 public:
  ImageHandle(ImageDevice& device, int fd, int flags) : device_(device), fd_(fd), flags_(flags) {}
  ~ImageHandle() override { ::close(fd_); }

  // The access mode is tested here because a write-only open still gets a descriptor that could
  // read.
  ssize_t read(void* buf, size_t count) override {
    if ((flags_ & O_ACCMODE) == O_WRONLY) return fail(EBADF);
    const size_t n = clamp(count);
    const ssize_t done = ::pread(fd_, buf, n, position_);
    return finish("read", n, done);
  }

  ssize_t write(const void* buf, size_t count) override {
    if ((flags_ & O_ACCMODE) == O_RDONLY) return fail(EBADF);
    // A write of zero bytes at the end is not an error: it goes on with a clamped length of 0.
    if (count > 0 && position_ >= device_.size_) {
      errno = ENOSPC;
      return device_.transferLogged("write", position_, count, -1);
    }
    const size_t n = clamp(count);
    const ssize_t done = ::pwrite(fd_, buf, n, position_);
    return finish("write", n, done);
  }

  off_t lseek(off_t offset, int whence) override {
    off_t base = 0;
    if (whence == SEEK_CUR)
      base = position_;
    else if (whence == SEEK_END)
      base = device_.size_;
    else if (whence != SEEK_SET)
      return fail(EINVAL);
    // Positions past the end are accepted; from there clamp() yields 0, so a read returns 0 bytes.
    if (base + offset < 0) return fail(EINVAL);
    position_ = base + offset;
    return position_;
  }

  int ioctl(unsigned long request, const IoctlArg&) override {
    return device_.unknownRequest(request);
  }

 private:
  static int fail(int error) {
    errno = error;
    return -1;
  }
  size_t clamp(size_t count) const {
    if (position_ >= device_.size_) return 0;
    return std::min(count, static_cast<size_t>(device_.size_ - position_));
  }
  // Only the bytes really moved advance the position, so a short or failed transfer can be resumed
  // from the right place. The log gets the offset where the transfer began.
  ssize_t finish(const char* what, size_t count, ssize_t done) {
    const off_t at = position_;
    if (done > 0) position_ += done;
    return device_.transferLogged(what, at, count, done);
  }

  ImageDevice& device_;
  int fd_;
  int flags_;
  off_t position_ = 0;
};

ImageDevice::ImageDevice(std::string name, std::string image, off_t size, LogFile& log)
    : SimDevice(std::move(name), log), image_(std::move(image)), size_(size) {}

std::shared_ptr<SimHandle> ImageDevice::open(int flags) {
  const int mode = flags & O_ACCMODE;
  const int fd = ::open(image_.c_str(), (mode == O_RDONLY ? O_RDONLY : O_RDWR) | O_CLOEXEC);
  if (fd < 0) return nullptr;
  return std::make_shared<ImageHandle>(*this, fd, flags);
}

ssize_t ImageDevice::transferLogged(const char* what, off_t at, size_t count, ssize_t done) {
  logged(std::string(what) + " offset=" + hexText(static_cast<unsigned long>(at)) +
             " length=" + std::to_string(count),
         static_cast<int>(done));
  return done;
}

bool ImageDevice::createBlank(const std::string& image, off_t size) {
  struct stat st {};
  // An image already present is kept as it is, whatever its length.
  if (::stat(image.c_str(), &st) == 0) return true;
  // The blank is built under a name of this process's own, so the image name never leads to a
  // half-filled file.
  const std::string temp = image + ".new." + std::to_string(::getpid());
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const std::vector<unsigned char> blank(size_t{64} * 1024, 0xFF);
  bool ok = true;
  for (off_t done = 0; ok && done < size;) {
    // The last piece is cut to fit: a size of 100000 is written as 65536 and then 34464 bytes.
    const size_t piece = std::min(blank.size(), static_cast<size_t>(size - done));
    const ssize_t n = ::write(fd, blank.data(), piece);
    ok = n > 0;
    done += n > 0 ? n : 0;
  }
  ok = (::close(fd) == 0) && ok;
  // link() keeps an image another process created meanwhile.
  if (ok) ok = ::link(temp.c_str(), image.c_str()) == 0 || errno == EEXIST;
  ::unlink(temp.c_str());
  return ok;
}

}  // namespace platform
