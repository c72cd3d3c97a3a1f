// hold_bench's reference for the held-job manager's download: a person's
// own small tool that fetches a held job's bytes from a box, started as a
// process of its own for every transfer. It sends a request given as a
// file, reads the reply's frames up to the last one and writes the bytes of
// their data records to a file, as the program's download does. A general
// tool (netcat, socat) cannot stand in: the box keeps the connection open
// after the reply, so such a tool ends only on an idle timeout, and its
// time would be the timeout's, not the transfer's; nor does it take the
// frames apart into the job's file.
//
//   hold_fetch ADDRESS PORT REQUEST-FILE OUT-FILE
//
// ADDRESS must be on loopback (127.0.0.0/8). Exits 0 when the last frame
// came and the file was written, 1 when the box refused or the transfer
// failed, 2 on bad arguments.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

bool writeAll(int fd, const std::uint8_t* p, std::size_t n) {
  while (n > 0) {
    const ssize_t w = write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= std::size_t(w);
  }
  return true;
}

// The reply as it comes: frames (a 16-bit length, the request's code, a
// result: 1 more follow, 0 the last) whose bodies run together into
// records (a 16-bit tag, a 16-bit length, the data), either header cut
// anywhere by a read. The data records' bytes go to the file through a
// buffer of a megabyte.
class Reply {
 public:
  Reply(int out, std::uint8_t code) : out_(out), code_(code) { buffered_.reserve(kBuffer); }

  // False when the reply is not a download's (another code, a refusal, a
  // frame too short) or the file cannot be written.
  bool Take(const std::uint8_t* p, std::size_t n) {
    while (n > 0 && !ended_) {
      if (frameLeft_ == 0) {
        frameHead_[frameHeadHave_++] = *p++;
        --n;
        if (frameHeadHave_ < 4) continue;
        frameHeadHave_ = 0;
        const std::size_t len = std::size_t(frameHead_[0]) << 8 | frameHead_[1];
        const std::uint8_t result = frameHead_[3];
        if (len < 2 || frameHead_[2] != code_ || result > 1) return false;
        frameLeft_ = len - 2;
        last_ = result == 0;
        if (frameLeft_ == 0 && last_) ended_ = true;
        continue;
      }
      const std::size_t take = std::min(n, frameLeft_);
      if (!records(p, take)) return false;
      p += take;
      n -= take;
      frameLeft_ -= take;
      if (frameLeft_ == 0 && last_) ended_ = true;
    }
    return true;
  }
  // Whole: the last frame came and no record was left cut off.
  bool Ended() const { return ended_ && recordHeadHave_ == 0 && recordLeft_ == 0; }
  bool Flush() {
    const bool ok = writeAll(out_, buffered_.data(), buffered_.size());
    buffered_.clear();
    return ok;
  }

 private:
  static constexpr std::size_t kBuffer = 1 << 20;
  static constexpr std::uint16_t kDataTag = 0x0083;

  bool records(const std::uint8_t* p, std::size_t n) {
    while (n > 0) {
      if (recordLeft_ == 0) {
        recordHead_[recordHeadHave_++] = *p++;
        --n;
        if (recordHeadHave_ < 4) continue;
        recordHeadHave_ = 0;
        data_ = (std::uint16_t(recordHead_[0]) << 8 | recordHead_[1]) == kDataTag;
        recordLeft_ = std::size_t(recordHead_[2]) << 8 | recordHead_[3];
        continue;
      }
      const std::size_t take = std::min(n, recordLeft_);
      if (data_) {
        if (buffered_.size() + take > kBuffer && !Flush()) return false;
        buffered_.insert(buffered_.end(), p, p + take);
      }
      p += take;
      n -= take;
      recordLeft_ -= take;
    }
    return true;
  }

  int out_;
  std::uint8_t code_;
  std::vector<std::uint8_t> buffered_;
  std::uint8_t frameHead_[4] = {}, recordHead_[4] = {};
  int frameHeadHave_ = 0, recordHeadHave_ = 0;
  std::size_t frameLeft_ = 0, recordLeft_ = 0;
  bool last_ = false, ended_ = false, data_ = false;
};

int usage(const char* why) {
  std::fprintf(stderr, "hold_fetch: %s\nusage: hold_fetch ADDRESS PORT REQUEST-FILE OUT-FILE\n", why);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) return usage("four arguments are needed");
  sockaddr_in a{};
  a.sin_family = AF_INET;
  char* end = nullptr;
  const long port = std::strtol(argv[2], &end, 10);
  if (inet_pton(AF_INET, argv[1], &a.sin_addr) != 1 || (ntohl(a.sin_addr.s_addr) >> 24) != 127)
    return usage("the address must be on loopback (127.x.x.x)");
  if (end == argv[2] || *end || port < 1 || port > 65535) return usage("the port must be from 1 to 65535");
  a.sin_port = htons(std::uint16_t(port));

  // The request: one frame, as the box reads it.
  std::uint8_t req[4096];
  const int rf = open(argv[3], O_RDONLY | O_CLOEXEC);
  const ssize_t reqLen = rf < 0 ? -1 : read(rf, req, sizeof req);
  if (rf >= 0) close(rf);
  if (reqLen < 3 || std::size_t(reqLen) != (std::size_t(req[0]) << 8 | req[1]) + 2)
    return usage("the request file does not hold one request frame");

  const int out = open(argv[4], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) {
    std::fprintf(stderr, "hold_fetch: %s: %s\n", argv[4], std::strerror(errno));
    return 1;
  }
  const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0 || connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || !writeAll(s, req, std::size_t(reqLen))) {
    std::fprintf(stderr, "hold_fetch: the box cannot be reached: %s\n", std::strerror(errno));
    return 1;
  }
  Reply reply(out, req[2]);
  std::vector<std::uint8_t> buf(1 << 20);
  bool ok = true;
  while (ok && !reply.Ended()) {
    const ssize_t n = recv(s, buf.data(), buf.size(), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    ok = reply.Take(buf.data(), std::size_t(n));
  }
  close(s);
  ok = ok && reply.Ended() && reply.Flush();
  ok = close(out) == 0 && ok;
  if (!ok) std::fprintf(stderr, "hold_fetch: the reply was refused, cut off or not written\n");
  return ok ? 0 : 1;
}
