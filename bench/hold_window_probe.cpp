// The held-job manager's transfers as a person runs them, for hold_bench,
// inside the namespace where a real line-printer daemon listens: the real
// VemoHoldManager in its own process (driven by a script that
// clicks the drawn buttons), the emulated box in a process of its own, and
// the reference tools beside them, each started as its own process for
// every transfer, as a person starts one. Rounds alternate ours with the
// reference tool, first on the machine as it is, then with busy processes
// of the probe's own beside it:
//   download: the click on Download (the Save chooser answered), timed to
//     the engine's end of the command (the file in its place), against
//     hold_fetch (a small tool of its own that sends the same request and
//     writes the job's bytes to a file), timed as its whole process;
//   upload: the click on Yes of the upload question, timed to the
//     daemon's acknowledgement of the file's end (the program's note of
//     it), against Debian's lpr to the same daemon, timed as its whole
//     process; each upload must then end in the wait for the box to file
//     the job.
// Each case starts several programs; a program's first transfer (cold: a
// program just opened) is a case of its own, its later ones (warm) another.
// Each load is measured without a display and under an X server of the
// probe's own (Xvfb), as a person's desktop draws the windows; and each of
// those twice, side by side: with the box (the emulated box and the daemon)
// sharing the CPUs as the scheduler places it, and with the box on a CPU of
// its own and everything of the computer (the program, the reference tools,
// the X server, the busy processes) kept off it, as a real box never shares
// the computer's processor.
// The program's moves are read from its "hold" trace and the script's log
// lines, each stamped as it reaches this probe. The program's standard
// error is a socket whose every message the kernel stamps as the program
// writes it, so a line's lateness (from its write to its arrival here) is
// known; a round in which a line that times ours came late (this probe was
// kept waiting, and the stamp with it) is dropped whole, ours and the
// reference's figure alike, and counted. Every byte of every file is
// compared: the downloads with the job's data, the files the daemon spooled
// with their source.
//
//   hold_window_probe PROGRAMS ROUNDS DOWNLOAD_BYTES BURNERS LATE_MS DISPLAYS DAEMON_PID SPOOL_DIR FILE...
//
// ROUNDS: the warm rounds of each program. LATE_MS: the lateness past which
// a round is dropped. DISPLAYS: "both" (headless and Xvfb) or "headless".
// FILE: the uploads' (none: downloads only). DAEMON_PID: the line-printer daemon's process (0: it
// is left where it runs). Prints the figures of each condition (median,
// spread, ratio, rounds kept and dropped, load average), then all of them
// in one summary; exits 0 when every run was whole.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench_util.h"
#include "hold_program.h"
#include "holdmanager/HoldMainWnd.h"
#include "holdmanager/VFMP.h"
#include "pboxemu/emulator.h"
#include "test_support.h"
#include "toolbox/netconfig.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double msBetween(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

UInt8 jobByte(UInt32 job, std::size_t i) { return UInt8((i * 7 + job) & 0xFF); }

bool sameAsJob(const std::string& path, UInt32 job, std::size_t size) {
  const std::string got = testsupport::ReadFile(path);
  if (got.size() != size) return false;
  for (std::size_t i = 0; i < size; ++i)
    if (UInt8(got[i]) != jobByte(job, i)) return false;
  return true;
}

// ---- the box, in a process of its own ----------------------------------------

struct Box {
  pid_t pid = -1;
  int control = -1;  // closed: the box stops
  UInt32 addr = 0;
  UInt32 job = 0;
};

// Forked before this process starts a thread: the child runs the emulated
// box until the control pipe closes.
Box startBox(std::size_t downloadBytes) {
  Box b;
  int ready[2], control[2];
  // Closed on exec: the programs started later must not hold the box open.
  if (pipe2(ready, O_CLOEXEC) != 0 || pipe2(control, O_CLOEXEC) != 0) return b;
  b.pid = fork();
  if (b.pid == 0) {
    close(ready[0]);
    close(control[1]);
    // 127.0.0.1: where the line-printer daemon listens, so the program's
    // uploads to the box reach it.
    pboxemu::Emulator emu(0x7F000001);
    pboxemu::HoldServer& h = bench::AddHoldBox(emu, "1_Bench", false);
    pboxemu::HeldJob big;
    big.folder = 1;
    big.name = "big.prn";
    big.owner = "bench";
    big.size = UInt32(downloadBytes);
    big.thumbnails = false;
    const UInt32 job = h.AddJob(0, big);
    std::string err;
    if (!emu.Start(&err)) {
      std::fprintf(stderr, "emulator: %s\n", err.c_str());
      _exit(2);
    }
    const UInt32 said[2] = {emu.BoxAddress(0), job};
    if (write(ready[1], said, sizeof said) != ssize_t(sizeof said)) _exit(2);
    char c;
    while (read(control[0], &c, 1) > 0) {
    }
    emu.Stop();
    _exit(0);
  }
  close(ready[1]);
  close(control[0]);
  UInt32 said[2] = {};
  if (b.pid < 0 || read(ready[0], said, sizeof said) != ssize_t(sizeof said)) b.pid = -1;
  close(ready[0]);
  b.control = control[1];
  b.addr = said[0];
  b.job = said[1];
  return b;
}

// ---- busy processes: the load ----------------------------------------------

std::vector<pid_t> startBurners(int n) {
  std::vector<pid_t> out;
  for (int i = 0; i < n; ++i) {
    pid_t p = fork();
    if (p == 0) {
      volatile unsigned long x = 0;
      for (;;) x = x + 1;
    }
    if (p > 0) out.push_back(p);
  }
  return out;
}

void stopBurners(std::vector<pid_t>& pids) {
  for (pid_t p : pids) kill(p, SIGKILL);
  for (pid_t p : pids) waitpid(p, nullptr, 0);
  pids.clear();
}

// ---- where the processes run -------------------------------------------------

// The CPUs the box may run on (the emulated box, and the line-printer
// daemon that stands in for its own) and those of everything of the
// computer (this probe, so the program and the reference tools it starts,
// the X server and the busy processes).
struct Placement {
  std::string name;
  cpu_set_t box, computer;
};

// Measured side by side: the box sharing the CPUs this probe was given, as
// the scheduler places it; and the box on the last of them alone, everything
// else on the rest, as a real box has a processor of its own and never takes
// the computer's (left out, and said so, with fewer than two CPUs). None,
// said on standard error, when the CPUs cannot be read.
std::vector<Placement> placements() {
  cpu_set_t all;
  CPU_ZERO(&all);
  if (sched_getaffinity(0, sizeof all, &all) != 0) {
    std::fprintf(stderr, "the CPUs this probe may run on are unknown: %s\n", std::strerror(errno));
    return {};
  }
  std::vector<Placement> out{{"box sharing the CPUs", all, all}};
  int last = -1;
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &all)) last = c;
  if (CPU_COUNT(&all) < 2) {
    std::printf("one CPU only: the box cannot have a CPU of its own, that condition is left out\n");
    return out;
  }
  Placement own{"box on a CPU of its own (CPU " + std::to_string(last) + ")", {}, all};
  CPU_ZERO(&own.box);
  CPU_SET(last, &own.box);
  CPU_CLR(last, &own.computer);
  out.push_back(own);
  return out;
}

// The process and every process descended from it, from /proc.
std::vector<pid_t> withDescendants(pid_t root) {
  std::vector<std::pair<pid_t, pid_t>> parents;  // (process, its parent)
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/proc", ec)) {
    const std::string name = e.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string stat;
    std::getline(std::ifstream(e.path() / "stat"), stat);
    // The parent follows the state, after the name's closing parenthesis
    // (a name may hold one).
    const std::size_t named = stat.rfind(')');
    int parent = 0;
    if (named != std::string::npos && std::sscanf(stat.c_str() + named + 1, " %*c %d", &parent) == 1)
      parents.push_back({pid_t(std::stoi(name)), pid_t(parent)});
  }
  std::vector<pid_t> tree{root};
  for (std::size_t i = 0; i < tree.size(); ++i)
    for (const auto& [child, parent] : parents)
      if (parent == tree[i]) tree.push_back(child);
  return tree;
}

// Every thread of root and of its descendants onto cpus; threads and
// processes made later take it from the thread that makes them. False, said
// on standard error, when one refused (one that ended meanwhile is no fault).
bool place(pid_t root, const cpu_set_t& cpus) {
  for (pid_t p : withDescendants(root)) {
    std::error_code ec;
    for (const auto& t : fs::directory_iterator("/proc/" + std::to_string(p) + "/task", ec)) {
      const pid_t tid = pid_t(std::stoi(t.path().filename().string()));
      if (sched_setaffinity(tid, sizeof cpus, &cpus) != 0 && errno != ESRCH) {
        std::fprintf(stderr, "thread %d of process %d stays where it was: %s\n", int(tid), int(p),
                     std::strerror(errno));
        return false;
      }
    }
  }
  return true;
}

// ---- the probe's own promptness ----------------------------------------------

// The calling thread of this probe runs before every ordinary process on
// its CPUs (a real-time policy), so the stamp of a line of the program and
// the reap of a reference's process are not kept waiting behind the
// program, the X server or the busy processes: a measuring thread that
// came late would lengthen one side's figure only. Everything started from
// here (threads too) begins as an ordinary one. False when the system
// refused it.
bool runPromptly() {
  sched_param prio{};
  prio.sched_priority = 10;
  return sched_setscheduler(0, SCHED_FIFO | SCHED_RESET_ON_FORK, &prio) == 0;
}

// ---- the program, in its own process ----------------------------------------

// What a process that fell silent is doing: each thread's state and the
// kernel function it waits in.
std::string whatItDoes(pid_t pid) {
  std::string out;
  std::error_code ec;
  for (const auto& t : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::string stat, wchan;
    std::getline(std::ifstream(t.path() / "stat"), stat);
    std::getline(std::ifstream(t.path() / "wchan"), wchan);
    // The state follows the name's closing parenthesis (a name may hold one).
    const std::size_t named = stat.rfind(')');
    out += "  thread " + t.path().filename().string() + ": state " +
           (named != std::string::npos && named + 2 < stat.size() ? stat.substr(named + 2, 1) : "?") + ", waiting in " +
           (wchan.empty() ? "-" : wchan) + "\n";
  }
  return out.empty() ? "  (its threads cannot be read)\n" : out;
}

// What the running process has spent so far: its CPU time (its clock, to
// the nanosecond) and the switches of all its threads.
bench::Usage usageOf(pid_t pid) {
  bench::Usage u;
  clockid_t clock;
  timespec t{};
  if (clock_getcpuclockid(pid, &clock) == 0 && clock_gettime(clock, &t) == 0)
    u.cpuMs = double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
  std::error_code ec;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::ifstream status(task.path() / "status");
    for (std::string line; std::getline(status, line);) {
      long n = 0;
      if (std::sscanf(line.c_str(), "voluntary_ctxt_switches: %ld", &n) == 1) u.voluntary += n;
      if (std::sscanf(line.c_str(), "nonvoluntary_ctxt_switches: %ld", &n) == 1) u.involuntary += n;
    }
  }
  return u;
}

// A line of the program's standard error as it reached this probe, and how
// long after the program wrote it (infinite when the kernel gave no stamp).
struct Stamp {
  Clock::time_point at;
  double lateMs = 0;
};

// The program's standard error, line by line, each stamped as it came.
class Program {
 public:
  Program(const fs::path& dir, const std::string& script, const std::string& portMap, const bench::Condition& display)
      : dir_(dir) {
    const std::string scriptPath = (dir / "script.txt").string();
    std::ofstream(scriptPath) << script;
    // A socket that keeps each write whole and ends when the program does;
    // the kernel stamps each write as it is made.
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0) return;
    const int on = 1;
    if (setsockopt(fds[0], SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on) != 0) {
      std::fprintf(stderr, "the program's lines cannot be stamped: %s\n", std::strerror(errno));
      close(fds[0]);
      close(fds[1]);
      return;
    }
    const std::string exe = std::string(VEMO_SUITE_DEFAULT) + "/VemoHoldManager.app/Contents/MacOS/VemoHoldManager";
    std::vector<std::string> env = {"TOOLBOX_NET=loopback",
                                    "TOOLBOX_TRACE=hold",
                                    "TOOLBOX_PORTMAP=" + portMap,
                                    "TOOLBOX_SCRIPT=" + scriptPath,
                                    "XDG_CONFIG_HOME=" + (dir / "config").string(),
                                    "XDG_CACHE_HOME=" + dir.string(),
                                    "XDG_RUNTIME_DIR=" + (dir / "run").string(),
                                    "HOME=" + dir.string()};
    env.insert(env.end(), display.env.begin(), display.env.end());
    pid_ = bench::SpawnWithEnv(exe, env, fds[1]);
    close(fds[1]);
    reader_ = std::thread([this, fd = fds[0]] {
      runPromptly();
      readLines(fd);
      close(fd);
      std::lock_guard<std::mutex> lock(mu_);
      ended_ = true;
      cv_.notify_all();
    });
  }
  ~Program() {
    if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    if (reader_.joinable()) reader_.join();
  }
  bool Running() const { return pid_ > 0; }
  bench::Usage Used() const { return usageOf(pid_); }
  bool Alive() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

  // The first line from line number from on that holds text: its stamp
  // and its number (-1 when the program ended or seconds went by first).
  int WaitFor(const std::string& text, int from, Stamp* at, double seconds = 120) {
    std::unique_lock<std::mutex> lock(mu_);
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    for (int i = from;; ++i) {
      while (std::size_t(i) >= lines_.size()) {
        if (ended_ || cv_.wait_until(lock, end) == std::cv_status::timeout) {
          std::fprintf(stderr, "the program never said \"%s\"%s; its last words:\n", text.c_str(),
                       ended_ ? " (it has ended)" : "");
          for (std::size_t k = lines_.size() > 12 ? lines_.size() - 12 : 0; k < lines_.size(); ++k)
            std::fprintf(stderr, "  %s", lines_[k].text.c_str());
          if (!ended_) std::fprintf(stderr, "what it is doing:\n%s", whatItDoes(pid_).c_str());
          return -1;
        }
      }
      if (lines_[std::size_t(i)].text.find(text) != std::string::npos) {
        if (at) *at = lines_[std::size_t(i)].stamp;
        return i;
      }
    }
  }
  int Lines() {
    std::lock_guard<std::mutex> lock(mu_);
    return int(lines_.size());
  }
  std::string Text(int from) {
    std::lock_guard<std::mutex> lock(mu_);
    std::string out;
    for (std::size_t i = std::size_t(std::max(from, 0)); i < lines_.size(); ++i) out += lines_[i].text;
    return out;
  }
  // The script's next step may come.
  void Go(const std::string& name) { std::ofstream((dir_ / name).string()) << "go\n"; }
  // Quits by the script's last line; its exit status.
  int Quit() {
    Go("quit");
    int status = -1;
    if (pid_ > 0) waitpid(pid_, &status, 0);
    pid_ = -1;
    if (reader_.joinable()) reader_.join();
    return status;
  }

 private:
  struct Line {
    Stamp stamp;
    std::string text;
  };

  // Each message is one write of the program's; a line takes the stamps of
  // the message that completed it.
  void readLines(int fd) {
    std::vector<char> buf(1 << 16);
    std::string partial;
    for (;;) {
      alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
      iovec io{buf.data(), buf.size()};
      msghdr m{};
      m.msg_iov = &io;
      m.msg_iovlen = 1;
      m.msg_control = control;
      m.msg_controllen = sizeof control;
      const ssize_t n = recvmsg(fd, &m, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      Stamp stamp{Clock::now(), INFINITY};
      timespec now{}, written{};
      clock_gettime(CLOCK_REALTIME, &now);
      for (cmsghdr* c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c))
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
          std::memcpy(&written, CMSG_DATA(c), sizeof written);
          stamp.lateMs = double(now.tv_sec - written.tv_sec) * 1e3 + double(now.tv_nsec - written.tv_nsec) / 1e6;
        }
      partial.append(buf.data(), std::size_t(n));
      std::lock_guard<std::mutex> lock(mu_);
      for (std::size_t nl; (nl = partial.find('\n')) != std::string::npos; partial.erase(0, nl + 1))
        lines_.push_back({stamp, partial.substr(0, nl + 1)});
      cv_.notify_all();
    }
    std::lock_guard<std::mutex> lock(mu_);
    if (!partial.empty()) lines_.push_back({{Clock::now(), INFINITY}, partial});
  }

  fs::path dir_;
  pid_t pid_ = -1;
  std::thread reader_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<Line> lines_;
  bool ended_ = false;
};

// The first lines of every script: the window, the box chosen in the
// device pop-up once the search has found it, the list read.
std::string openingLines(const fs::path& dir) {
  const std::string device = std::to_string(kItemDevice);
  // The pop-up is enabled once the search has found the box; it opens by
  // itself 1.5 s after the search began and closes unchosen (nobody
  // presses); the choice is made by mouse after that.
  return "wait-window VemoHoldManager 60000\nwait-item VemoHoldManager " + device +
         " 60000\nsleep 2500\npopup-item VemoHoldManager " + device + " 1\nwait-file " + (dir / "listed").string() +
         " 120000\n";
}

// Waits until the program's engine stands idle after line from: its last
// move (if any) is to "idle" and nothing has moved for a moment.
bool settle(Program& p, int from) {
  const auto end = Clock::now() + std::chrono::seconds(60);
  for (int seen = -1; Clock::now() < end;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::string said = p.Text(from);
    const std::size_t last = said.rfind("[hold] command@");
    const int lines = p.Lines();
    if (lines == seen && (last == std::string::npos || said.find("-> idle", last) != std::string::npos)) return true;
    seen = lines;
  }
  std::fprintf(stderr, "the program did not come to rest:\n%s", p.Text(from).c_str());
  return false;
}

// A transfer: its time, the larger of the latenesses of the two lines that
// timed it (ours), and what its process spent on it.
struct Timed {
  double ms = -1, lateMs = 0;
  bench::Usage used;
};
Timed between(const Stamp& a, const Stamp& b, const bench::Usage& used) {
  return {msBetween(a.at, b.at), std::max(a.lateMs, b.lateMs), used};
}

// ---- the reference tools -----------------------------------------------------

// The download request of the job, as the file hold_fetch sends.
bool writeRequest(const std::string& path, UInt32 job) {
  VFMP_PARAM p{};
  for (int i = 0; i < 4; ++i) p.jobId[i] = UInt8(job >> (24 - 8 * i));
  p.folderId[3] = 1;
  std::vector<UInt8> req(64);
  const int n = VFMPBuildRequest(VFMP_DOWNLOAD, p, req);
  if (n <= 0) return false;
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(req.data()), n);
  f.close();
  return !f.fail();
}

// hold_fetch's download of the job into path, timed as its whole process
// (ms), then its file compared with the job's data; -1 when it failed.
Timed fetch(const Box& box, const std::string& request, std::size_t size, const std::string& path) {
  std::error_code ec;
  fs::remove(path, ec);
  const in_addr a{htonl(box.addr)};
  char ip[INET_ADDRSTRLEN] = {};
  if (!inet_ntop(AF_INET, &a, ip, sizeof ip)) return {};
  bench::Usage used;
  const double s = bench::SpawnTimed({HOLD_FETCH, ip, std::to_string(tb::MapPort(kVFMPPort)), request, path}, &used);
  return s >= 0 && sameAsJob(path, box.job, size) ? Timed{s * 1000, 0, used} : Timed{};
}

// The one file the daemon spooled into the queue's folder (looked for a
// while: the daemon files it as the client ends): whether it holds the
// source byte for byte; the queue is emptied.
bool spooledWhole(const fs::path& spool, const std::string& source) {
  int files = 0;
  bool same = false;
  std::error_code ec;
  const std::string want = testsupport::ReadFile(source);
  for (int tries = 0; tries < 300 && !(files == 1 && same); ++tries) {
    if (tries) usleep(10000);
    files = 0;
    for (const auto& e : fs::directory_iterator(spool, ec)) {
      const std::string name = e.path().filename().string();
      if (name.rfind("df", 0) == 0) {
        ++files;
        same = testsupport::ReadFile(e.path()) == want;
      }
    }
  }
  for (const auto& e : fs::directory_iterator(spool, ec)) {
    const std::string name = e.path().filename().string();
    if (name.rfind("df", 0) == 0 || name.rfind("cf", 0) == 0 || name.rfind("hf", 0) == 0) fs::remove(e.path(), ec);
  }
  return files == 1 && same;
}

// lpr's upload of the file to the daemon, timed as its whole process (ms),
// then the spooled file compared with it; -1 when it failed.
Timed lpr(const std::string& file, const fs::path& spool) {
  bench::Usage used;
  const double s = bench::SpawnTimed({"lpr", "-Phold_1@127.0.0.1", file}, &used);
  return s >= 0 && spooledWhole(spool, file) ? Timed{s * 1000, 0, used} : Timed{};
}

// ---- the cases ---------------------------------------------------------------

struct Settings {
  int programs = 0, rounds = 0;  // programs per case, warm rounds per program
  double lateMs = 0;             // a round with a later line is dropped
};

// The rounds of one case kept (ours and the reference's figures), and
// those dropped because a line that timed ours came late.
struct Figures {
  std::vector<double> ours, theirs;
  std::vector<bench::Usage> oursUsed, theirsUsed;
  int dropped = 0;
};

// Each program's first transfer, and its later ones.
struct CaseFigures {
  Figures cold, warm;
  int restarts = 0;  // programs started again (see open)
};

// The program opened in dir. One that says nothing within 30 s of its
// start, still running, is ended and started again (at most twice, each
// counted): seen now and then under Xvfb, where the X server left the
// program's new connection unanswered while the program waited in its
// first call to it. None, said on standard error, when it could not start,
// ended or stayed silent.
std::unique_ptr<Program> open(const fs::path& dir, const std::string& script, const std::string& portMap,
                              const bench::Condition& display, int* restarts) {
  for (int attempt = 0;; ++attempt) {
    auto p = std::make_unique<Program>(dir, script, portMap, display);
    if (!p->Running()) return nullptr;
    if (p->WaitFor("", 0, nullptr, 30) >= 0) return p;
    if (attempt == 2 || !p->Alive()) return nullptr;
    ++*restarts;
  }
}

// The rounds of one program: round 0 its first transfer, 1..rounds the
// later ones. Each round runs ours and the reference once each, the order
// swapping from round to round and from program to program (k), so neither
// always runs on a cache the other warmed. A round with a late line is
// dropped whole. False, with the case on standard error, when one failed.
bool runRounds(int k, const Settings& s, const std::string& title, const char* theirName,
               const std::function<Timed(int)>& ours, const std::function<Timed()>& theirs, CaseFigures* out) {
  for (int r = 0; r <= s.rounds; ++r) {
    Timed o, t;
    for (int i = 0; i < 2; ++i) {
      const bool oursNow = (i == 0) == ((k + r) % 2 == 0);
      if (oursNow ? (o = ours(r)).ms < 0 : (t = theirs()).ms < 0) {
        std::fprintf(stderr, "%s, program %d, round %d: %s failed or delivered different bytes\n", title.c_str(), k, r,
                     oursNow ? "ours" : theirName);
        return false;
      }
    }
    Figures& f = r == 0 ? out->cold : out->warm;
    if (!(o.lateMs <= s.lateMs)) {
      f.dropped++;
      continue;
    }
    f.ours.push_back(o.ms);
    f.theirs.push_back(t.ms);
    f.oursUsed.push_back(o.used);
    f.theirsUsed.push_back(t.used);
  }
  return true;
}

// The download in program k, opened for it.
bool downloads(const fs::path& dir, const Box& box, std::size_t size, const std::string& request, const Settings& s,
               int k, const std::string& portMap, const bench::Condition& display, CaseFigures* out) {
  fs::create_directories(dir);
  const std::string dest = (dir / "download.prn").string(), fetched = (dir / "fetched.bin").string();
  std::string script = openingLines(dir);
  // The job's row (the list's header is 18 pixels high), then each round.
  script += "click-item VemoHoldManager " + std::to_string(kT0List) + " 40 27\nlog SELECTED\n";
  for (int r = 0; r <= s.rounds; ++r)
    script += "wait-file " + (dir / ("go-" + std::to_string(r))).string() + " 600000\nchooser-answer " + dest +
              "\nlog GO " + std::to_string(r) + "\nclick-item VemoHoldManager " + std::to_string(kT0Download) + "\n";
  script += "wait-file " + (dir / "quit").string() + " 600000\nkey q cmd\n";
  const std::unique_ptr<Program> started = open(dir, script, portMap, display, &out->restarts);
  if (!started) return false;
  Program& p = *started;
  if (p.WaitFor(": refresh -> idle", 0, nullptr) < 0 || !settle(p, 0)) return false;
  p.Go("listed");
  const int at = p.WaitFor("script: SELECTED", 0, nullptr);
  if (at < 0 || !settle(p, at)) return false;
  auto ours = [&](int r) {
    std::error_code ec;
    fs::remove(dest, ec);
    const int from = p.Lines();
    const bench::Usage before = p.Used();
    p.Go("go-" + std::to_string(r));
    Stamp t0, t1;
    const int go = p.WaitFor("script: GO " + std::to_string(r), from, &t0);
    const int end = go < 0 ? -1 : p.WaitFor(": download -> idle", go, &t1);
    const bench::Usage used = p.Used() - before;
    if (end < 0 || p.Text(end).find("(ended)") == std::string::npos || !sameAsJob(dest, box.job, size)) return Timed{};
    return between(t0, t1, used);
  };
  const bool whole = runRounds(
      k, s, "download", "hold_fetch", ours, [&] { return fetch(box, request, size, fetched); }, out);
  return p.Quit() == 0 && whole;
}

// The upload of one file in program k, opened for it.
bool uploads(const fs::path& dir, const std::string& file, const fs::path& spool, const Settings& s, int k,
             const std::string& portMap, const bench::Condition& display, CaseFigures* out) {
  fs::create_directories(dir);
  const std::string title = "Upload";  // the upload question's title ([LABEL] STC_UPLOAD_TITLE=)
  std::string script = openingLines(dir);
  // The second tab ("Edit / Upload") by a click on its title in the strip.
  script += "click-window VemoHoldManager 172 48\nlog ON-THE-SECOND-TAB\n";
  for (int r = 0; r <= s.rounds; ++r) {
    const std::string n = std::to_string(r);
    script += "wait-file " + (dir / ("go-" + n)).string() + " 600000\nchooser-answer " + file +
              "\nclick-item VemoHoldManager " + std::to_string(kT1Select) + "\nclick-item VemoHoldManager " +
              std::to_string(kT1Upload) + "\nwait-window " + title + " 10000\nlog GO " + n + "\nclick-item " + title +
              " 3\n"
              // The wait for the box to file the job is left (this box's
              // daemon is elsewhere: it never files it), which empties the
              // lists until Renew reads them again.
              "wait-file " +
              (dir / ("sent-" + n)).string() + " 600000\nkey Escape\nclick-item VemoHoldManager " +
              std::to_string(kT1Renew) + "\nlog CANCELLED " + n + "\n";
  }
  script += "wait-file " + (dir / "quit").string() + " 600000\nkey q cmd\n";
  const std::unique_ptr<Program> started = open(dir, script, portMap, display, &out->restarts);
  if (!started) return false;
  Program& p = *started;
  if (p.WaitFor(": refresh -> idle", 0, nullptr) < 0 || !settle(p, 0)) return false;
  p.Go("listed");
  const int at = p.WaitFor("script: ON-THE-SECOND-TAB", 0, nullptr);
  if (at < 0 || !settle(p, at)) return false;
  auto ours = [&](int r) {
    const std::string n = std::to_string(r);
    const int from = p.Lines();
    const bench::Usage before = p.Used();
    p.Go("go-" + n);
    Stamp t0, t1;
    const int go = p.WaitFor("script: GO " + n, from, &t0);
    // Timed to the daemon's acknowledgement of the file's end, as lpr's
    // own wait ends; the release of the connection follows.
    const int whole = go < 0 ? -1 : p.WaitFor("upload: the daemon has ", go, &t1);
    const bench::Usage used = p.Used() - before;
    const int end = whole < 0 ? -1 : p.WaitFor(": upload -> ", whole, nullptr);
    const bool sent = end >= 0 && p.Text(end).find(": upload -> wait") != std::string::npos;
    if (!sent) std::fprintf(stderr, "%s", p.Text(from).c_str());
    p.Go("sent-" + n);
    const int cancelled = p.WaitFor("script: CANCELLED " + n, from, nullptr);
    if (!sent || cancelled < 0 || !settle(p, cancelled) || !spooledWhole(spool, file)) return Timed{};
    return between(t0, t1, used);
  };
  const bool whole = runRounds(
      k, s, "upload " + fs::path(file).filename().string(), "lpr", ours, [&] { return lpr(file, spool); }, out);
  return p.Quit() == 0 && whole;
}

// One case's figures (its first or its later transfers) under its
// condition's heading, and its line in the summary that closes the run.
void report(const std::string& condition, const std::string& load, const std::string& what, bool cold, const Figures& f,
            const char* ours, const char* theirs, const char* theirShort, double mib,
            std::vector<std::string>* summary) {
  std::printf("    %s: rounds kept %zu, dropped as late %d\n",
              cold ? "first transfer of each program (cold)" : "later transfers (warm)", f.ours.size(), f.dropped);
  char line[512];
  if (f.ours.empty()) {
    std::snprintf(line, sizeof line, "  %-56s %-12s %-5s no round kept, %d dropped as late", condition.c_str(),
                  what.c_str(), cold ? "cold" : "warm", f.dropped);
    summary->push_back(line);
    return;
  }
  const bench::Stats o = bench::StatsOf(f.ours), t = bench::StatsOf(f.theirs);
  for (const auto& [name, s] : {std::pair{ours, o}, std::pair{theirs, t}})
    std::printf("      %-38s median %9.2f ms  spread %9.2f - %9.2f ms  %7.1f MiB/s\n", name, s.median, s.min, s.max,
                mib / (s.median / 1000));
  std::printf("      ratio %s/ours (median): %.2f\n", theirShort, t.median / o.median);
  // What each transfer spent: CPU time and the switches of its process
  // (ours: the program, counted from the click to the command's end).
  const auto spent = [](const std::vector<bench::Usage>& v, double bench::Usage::*cpu) {
    std::vector<double> c, vol, inv;
    for (const bench::Usage& u : v) {
      c.push_back(u.*cpu);
      vol.push_back(double(u.voluntary));
      inv.push_back(double(u.involuntary));
    }
    return std::array<bench::Stats, 3>{bench::StatsOf(c), bench::StatsOf(vol), bench::StatsOf(inv)};
  };
  const auto oc = spent(f.oursUsed, &bench::Usage::cpuMs), tc = spent(f.theirsUsed, &bench::Usage::cpuMs);
  for (const auto& [name, u] : {std::pair{ours, oc}, std::pair{theirs, tc}})
    std::printf("      %-38s CPU %7.1f ms (%7.1f - %7.1f)  voluntary switches %5.0f (%5.0f - %5.0f)"
                "  involuntary %5.0f (%5.0f - %5.0f)\n",
                name, u[0].median, u[0].min, u[0].max, u[1].median, u[1].min, u[1].max, u[2].median, u[2].min,
                u[2].max);
  std::printf("      CPU ours/%s (median): %.2f\n", theirShort, oc[0].median / tc[0].median);
  std::snprintf(line, sizeof line,
                "  %-56s %-12s %-5s %8.2f (%8.2f - %8.2f)  %-5s %8.2f (%8.2f - %8.2f)  %5.2f  %3zu/%-3d"
                "  cpu %6.1f/%6.1f vol %5.0f/%5.0f  %s",
                condition.c_str(), what.c_str(), cold ? "cold" : "warm", o.median, o.min, o.max, theirShort, t.median,
                t.min, t.max, t.median / o.median, f.ours.size(), f.dropped, oc[0].median, tc[0].median,
                oc[1].median, tc[1].median, load.c_str());
  summary->push_back(line);
}

}  // namespace

int main(int argc, char** argv) {
  bench::Args args(argc, argv, "programs rounds download-bytes burners late-ms displays daemon-pid spool-dir file...");
  Settings s;
  s.programs = int(args.Number(1, 6, 1, 1000));
  s.rounds = int(args.Number(2, 8, 0, 1000));
  const std::size_t downloadBytes = std::size_t(args.Number(3, 64 << 20, 1, 1L << 31));
  const int burners = int(args.Number(4, 4, 0, 256));
  s.lateMs = args.Real(5, 1, 0.001, 1e6);
  const bool withX = args.Choice(6, {"both", "headless"}) == "both";
  const pid_t daemon = pid_t(args.Number(7, 0, 0, 1L << 22));
  const fs::path spool = args.Text(8, "");
  const std::vector<std::string> files(argv + std::min(argc, 9), argv + argc);

  testsupport::TempDir dir;
  // Held-job requests go to the emulated box (on a port of this run's
  // own); the line-printer port is left to the real daemon.
  const std::string portMap =
      pboxemu::PrivatePortMap() + "," + std::to_string(kVFMPPort) + ":" + std::to_string(pboxemu::PrivatePort(4));
  setenv("TOOLBOX_NET", "loopback", 1);
  setenv("TOOLBOX_PORTMAP", portMap.c_str(), 1);
  tb::ReloadNetConfig();
  Box box = startBox(downloadBytes);
  if (box.pid < 0) return 2;
  if (runPromptly())
    std::printf(
        "this probe's measuring threads run before ordinary processes; the program, the references, the"
        " box and the load run as ordinary ones\n");
  else
    std::printf("this probe runs as an ordinary process (%s): its stamps and reaps may come late\n",
                std::strerror(errno));
  std::printf(
      "the references, each started as its own process for every transfer and timed to its end: hold_fetch"
      " (download), lpr (upload)\n"
      "%d programs per case and condition: each one's first transfer is the cold case, its %d later ones"
      " the warm case\n"
      "late: a line that times ours reached this probe more than %g ms after the program wrote it; such a"
      " round is dropped, the reference's figure with ours\n",
      s.programs, s.rounds, s.lateMs);

  // Untimed, before any condition: the box builds its reply to the
  // download once (it keeps it), the daemon takes its first job of each
  // file.
  const std::string request = (dir.path() / "download.req").string();
  bool primed =
      writeRequest(request, box.job) && fetch(box, request, downloadBytes, (dir.path() / "primed.bin").string()).ms >= 0;
  for (const std::string& f : files) primed = primed && lpr(f, spool).ms >= 0;
  if (!primed) std::fprintf(stderr, "the references could not fetch or upload before the first condition\n");
  // A failed case leaves the others to run; the summary says the run failed.
  bool whole = primed;

  // A person's display (an X server of the benchmark's own) and none.
  bench::Displays displays(withX);
  const std::vector<Placement> where = placements();
  std::vector<std::string> summary;
  for (int phase = 0; phase < 2 && primed && !where.empty(); ++phase) {
    std::vector<pid_t> load;
    if (phase == 1) {
      if (burners == 0) break;
      load = startBurners(burners);
      // The busy processes are running before the first round.
      std::this_thread::sleep_for(std::chrono::seconds(2));
    }
    for (const bench::Condition& display : displays.conditions()) {
      for (const Placement& at : where) {
        // The probe's own descendants first: the box is one of them.
        if (!place(getpid(), at.computer) || !place(box.pid, at.box) || (daemon > 0 && !place(daemon, at.box))) {
          whole = false;
          continue;
        }
        const std::string load0 = bench::LoadAverage();
        const fs::path here = dir.path() / (std::string(phase ? "loaded-" : "quiet-") + display.name + "-" +
                                            std::to_string(&at - where.data()));
        CaseFigures dl;
        std::vector<CaseFigures> up(files.size());
        bool ok = true;
        for (int k = 0; k < s.programs && ok; ++k)
          ok = downloads(here / ("download-" + std::to_string(k)), box, downloadBytes, request, s, k, portMap, display,
                         &dl);
        for (std::size_t i = 0; i < files.size(); ++i) {
          bool sent = true;
          for (int k = 0; k < s.programs && sent; ++k)
            sent = uploads(here / ("upload" + std::to_string(i) + "-" + std::to_string(k)), files[i], spool, s, k,
                           portMap, display, &up[i]);
          ok = sent && ok;
        }
        const std::string load1 = bench::LoadAverage();
        whole = ok && whole;

        const std::string condition =
            std::string(phase ? "under load" : "as is") + ", " + display.name + ", " + at.name;
        std::printf("%s, %s, %s: %s\n", phase ? "UNDER LOAD" : "AS THE MACHINE IS", display.name, at.name.c_str(),
                    phase ? (std::to_string(burners) + " busy processes of the benchmark's own beside it").c_str()
                          : "nothing added");
        std::printf("  load average at the start: %s\n  load average at the end:   %s\n", load0.c_str(), load1.c_str());
        const double dlMiB = double(downloadBytes) / (1 << 20);
        std::printf("  %.0f MiB download (target: ours >= 0.9x hold_fetch):\n", dlMiB);
        if (dl.restarts) std::printf("    programs started again, silent 30 s after their start: %d\n", dl.restarts);
        for (bool cold : {true, false})
          report(condition, load0, std::to_string(int(dlMiB)) + " MiB down", cold, cold ? dl.cold : dl.warm,
                 "program: Download clicked to the file", "hold_fetch, whole process", "fetch", dlMiB, &summary);
        for (std::size_t i = 0; i < files.size(); ++i) {
          const double mib = double(fs::file_size(files[i])) / (1 << 20);
          std::printf("  %g MiB upload (target: ours >= 1.0x lpr):\n", mib);
          if (up[i].restarts)
            std::printf("    programs started again, silent 30 s after their start: %d\n", up[i].restarts);
          char what[32];
          std::snprintf(what, sizeof what, "%g MiB up", mib);
          for (bool cold : {true, false})
            report(condition, load0, what, cold, cold ? up[i].cold : up[i].warm, "program: Yes clicked to the last ack",
                   "lpr, whole process", "lpr", mib, &summary);
        }
        std::fflush(stdout);
      }
    }
    stopBurners(load);
  }
  close(box.control);
  waitpid(box.pid, nullptr, 0);
  std::printf(
      "SUMMARY: median ms (spread) of ours and of the reference, reference/ours, rounds kept/dropped as late,"
      " median CPU ms and voluntary switches ours/reference, load average at the start\n");
  for (const std::string& line : summary) std::printf("%s\n", line.c_str());
  std::printf("every byte of every file compared: %s\n", whole ? "all whole" : "A RUN FAILED (see above)");
  return whole && !where.empty() ? 0 : 1;
}
