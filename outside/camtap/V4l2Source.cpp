// Cameras through raw V4L2: capture nodes, memory-mapped buffers, YUYV or
// MJPEG pictures (the converter decodes and scales them).
#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>

#include "outside/camtap/VideoSource.h"
#include "platform/Settings.h"
#include "platform/Text.h"

namespace camtap {

namespace {

int xioctl(int fd, unsigned long request, void* arg) {
  int r;
  do {
    r = ioctl(fd, request, arg);
  } while (r == -1 && errno == EINTR);
  return r;
}

// The capture nodes under /dev, in number order.
std::vector<std::string> video_nodes() {
  std::vector<std::pair<int, std::string>> found;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/dev", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("video", 0) != 0 || name.size() == 5) continue;
    const std::string digits = name.substr(5);
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }) || digits.size() > 6)
      continue;
    found.emplace_back(std::stoi(digits), entry.path().string());
  }
  std::sort(found.begin(), found.end());
  std::vector<std::string> out;
  for (auto& f : found) out.push_back(std::move(f.second));
  return out;
}

class V4l2Source final : public VideoSource {
 public:
  explicit V4l2Source(std::string path) : path_(std::move(path)) {}
  ~V4l2Source() override { close_all(); }

  bool open(int width, int height, int frame_rate) override {
    wake_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    fd_ = ::open(path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0 || wake_fd_ < 0) return false;
    v4l2_format fmt{};
    fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    bool set = false;
    for (uint32_t pixel : {V4L2_PIX_FMT_YUYV, V4L2_PIX_FMT_MJPEG}) {
      fmt.fmt.pix.width = static_cast<uint32_t>(width);
      fmt.fmt.pix.height = static_cast<uint32_t>(height);
      fmt.fmt.pix.pixelformat = pixel;
      fmt.fmt.pix.field = V4L2_FIELD_ANY;
      if (xioctl(fd_, VIDIOC_S_FMT, &fmt) == 0 && fmt.fmt.pix.pixelformat == pixel) {
        set = true;
        break;
      }
    }
    if (!set) return false;
    format_ = fmt.fmt.pix.pixelformat == V4L2_PIX_FMT_MJPEG ? RawFormat::Mjpeg : RawFormat::Yuyv;
    width_ = static_cast<int>(fmt.fmt.pix.width);
    height_ = static_cast<int>(fmt.fmt.pix.height);
    v4l2_streamparm parm{};
    parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    parm.parm.capture.timeperframe.numerator = 1;
    parm.parm.capture.timeperframe.denominator = static_cast<uint32_t>(frame_rate);
    xioctl(fd_, VIDIOC_S_PARM, &parm);  // a camera with a fixed rate keeps its own

    v4l2_requestbuffers req{};
    req.count = 4;
    req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    req.memory = V4L2_MEMORY_MMAP;
    if (xioctl(fd_, VIDIOC_REQBUFS, &req) != 0 || req.count < 2) return false;
    for (uint32_t i = 0; i < req.count; ++i) {
      v4l2_buffer buf{};
      buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      buf.memory = V4L2_MEMORY_MMAP;
      buf.index = i;
      if (xioctl(fd_, VIDIOC_QUERYBUF, &buf) != 0) return false;
      void* p = mmap(nullptr, buf.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, buf.m.offset);
      if (p == MAP_FAILED) return false;
      maps_.push_back({p, buf.length});
      if (xioctl(fd_, VIDIOC_QBUF, &buf) != 0) return false;
    }
    v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (xioctl(fd_, VIDIOC_STREAMON, &type) != 0) return false;
    streaming_ = true;
    start_ = std::chrono::steady_clock::now();
    return true;
  }

  bool grab(RawPicture& out) override {
    if (!streaming_) return false;
    requeue();
    for (;;) {
      pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
      if (poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      if (fds[1].revents != 0) return false;
      if ((fds[0].revents & (POLLERR | POLLHUP)) != 0) return false;
      v4l2_buffer buf{};
      buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      buf.memory = V4L2_MEMORY_MMAP;
      if (xioctl(fd_, VIDIOC_DQBUF, &buf) != 0) {
        if (errno == EAGAIN) continue;
        return false;
      }
      held_ = static_cast<int>(buf.index);
      const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_);
      out = RawPicture{format_, width_, height_, static_cast<const uint8_t*>(maps_[buf.index].first),
                       std::min<size_t>(buf.bytesused, maps_[buf.index].second), static_cast<uint32_t>(ms.count())};
      return true;
    }
  }

  void wake() override {
    if (wake_fd_ >= 0) {
      const uint64_t one = 1;
      [[maybe_unused]] const ssize_t n = write(wake_fd_, &one, sizeof one);
    }
  }

 private:
  void requeue() {
    if (held_ < 0) return;
    v4l2_buffer buf{};
    buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buf.memory = V4L2_MEMORY_MMAP;
    buf.index = static_cast<uint32_t>(held_);
    xioctl(fd_, VIDIOC_QBUF, &buf);
    held_ = -1;
  }

  void close_all() {
    if (streaming_) {
      v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      xioctl(fd_, VIDIOC_STREAMOFF, &type);
    }
    for (auto& [p, n] : maps_) munmap(p, n);
    if (fd_ >= 0) ::close(fd_);
    if (wake_fd_ >= 0) ::close(wake_fd_);
  }

  const std::string path_;
  int fd_ = -1;
  int wake_fd_ = -1;
  bool streaming_ = false;
  int held_ = -1;
  RawFormat format_ = RawFormat::Yuyv;
  int width_ = 0, height_ = 0;
  std::vector<std::pair<void*, size_t>> maps_;
  std::chrono::steady_clock::time_point start_;
};

}  // namespace

std::vector<VideoDevice> v4l2_devices(const std::vector<std::string>& nodes) {
  std::vector<VideoDevice> out;
  std::map<std::u16string, int> seen;
  for (const std::string& node : nodes) {
    const int fd = ::open(node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    v4l2_capability cap{};
    const bool ok = xioctl(fd, VIDIOC_QUERYCAP, &cap) == 0;
    ::close(fd);
    if (!ok) continue;
    const uint32_t caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) != 0 ? cap.device_caps : cap.capabilities;
    if ((caps & V4L2_CAP_VIDEO_CAPTURE) == 0) continue;
    const char* card = reinterpret_cast<const char*>(cap.card);
    std::u16string name = platform::from_utf8(std::string(card, strnlen(card, sizeof cap.card)));
    const int n = ++seen[name];
    if (n > 1) name += platform::from_utf8(" (" + std::to_string(n) + ")");
    out.push_back(VideoDevice{std::move(name), node});
  }
  return out;
}

std::vector<VideoDevice> video_devices() {
  const std::string input = platform::settings()->string("Camera", "Input", "v4l2");
  if (input == "pattern") return {VideoDevice{u"Test pattern", {}}};
  if (input == "v4l2") return v4l2_devices(video_nodes());
  return {};
}

std::unique_ptr<VideoSource> open_video_source(const VideoDevice& device) {
  if (device.path.empty())
    return make_pattern_source(platform::settings()->string("Camera", "Clock", "realtime") != "free");
  return std::make_unique<V4l2Source>(device.path);
}

}  // namespace camtap
