// The file-transfer tool's upload to a real FTP server (vsftpd on loopback,
// active mode), driven as the tool's event loop drives it (WaitNextEvent
// with a sleep of 5 ticks, then the idle steps: search poll, transfers,
// queue), against curl -T to the same server, alternating run by run (the
// order swaps every round). Cases: one 64 MiB file queued for one box; one
// 10 KiB file queued for 10 boxes (the real server ten times) against ten
// curl -T runs. Every received file is compared byte for byte.
//
//   upcaster_bench [rounds]        (default 5)
//
// Prints, per case and tool, the median and the spread (min-max) of the
// wall time, the ratio of curl's median to ours (>= 1: ours is as fast or
// faster), and the load average before and after. Our time runs from the
// queue's start to its end (every login included); curl's includes
// starting its process each time.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_util.h"
#include "filetransfer/Upcaster.h"
#include "toolbox/clock.h"
#include "toolbox/events.h"
#include "toolbox/files.h"
#include "toolbox/netconfig.h"
#include "toolbox/pump.h"
#include "vsftpd_server.h"

extern char** environ;

namespace {

struct Case {
  std::string title;
  std::string name;
  std::size_t size;
  int boxes;
};

UInt16 gOutcome = 0;
bool gEnded = false;

class Bench {
 public:
  bool Start(std::string* why) {
    if (!server_.Start(why)) return false;
    setenv("TOOLBOX_NET", "loopback", 1);
    setenv("TOOLBOX_PORTMAP", ("21:" + std::to_string(server_.Port())).c_str(), 1);
    tb::ReloadNetConfig();
    OT_Init();
    upc::Set_Outcome_Proc([](UInt16 result, ConstStr255Param) {
      gOutcome = result;
      gEnded = true;
    });
    return true;
  }

  void Make(const Case& c) { testsupport::WriteFile(dir_ / c.name, bench::RandomBytes(c.size, unsigned(c.size))); }

  // Seconds, or a negative value when the queue failed or the file arrived
  // different.
  double Ours(const Case& c) {
    Clear(c);
    FSSpec fss{};
    tb::PathToSpec((dir_ / c.name).string(), &fss);
    upc::FTP_DLG_INFO& q = upc::ftpData;
    q = upc::FTP_DLG_INFO{};
    q.using_ = 1;
    q.fileSpec = fss;
    for (int i = 0; i < c.boxes; ++i) q.sendAddr[i] = 0x7F000001u;
    gEnded = false;
    UInt64 start = tb::MonotonicMicros();
    q.sendCount = UInt16(c.boxes);
    q.sendStart = 1;
    tb::Defer([] {});  // as Send does: the queue starts at the next pass
    // The tool's loop: wait for an event (5 ticks at most), then the idle
    // steps.
    while (!gEnded) {
      EventRecord event;
      WaitNextEvent(everyEvent, &event, 5, nullptr);
      upc::Idle_Steps();
    }
    double secs = double(tb::MonotonicMicros() - start) / 1e6;
    q = upc::FTP_DLG_INFO{};
    for (int i = 0; i < 5000 && FTP_Reap_Contexts() != 0; ++i) tb::Pump(1);
    return gOutcome == upc::kSendDone && Arrived(c) ? secs : -1;
  }

  double Curl(const Case& c) {
    Clear(c);
    std::string url = "ftp://user:fern@127.0.0.1:" + std::to_string(server_.Port()) + "/lp/";
    double total = 0;
    for (int i = 0; i < c.boxes; ++i) {
      double secs = bench::SpawnTimed({"curl", "-sS", "--ftp-port", "127.0.0.1", "-T", (dir_ / c.name).string(), url});
      if (secs < 0) return -1;
      total += secs;
    }
    return Arrived(c) ? total : -1;
  }

 private:
  void Clear(const Case& c) { std::filesystem::remove(server_.UploadFolder() / c.name); }
  bool Arrived(const Case& c) {
    if (testsupport::ReadFile(server_.UploadFolder() / c.name) != testsupport::ReadFile(dir_ / c.name)) {
      std::fprintf(stderr, "%s arrived different\n", c.name.c_str());
      return false;
    }
    return true;
  }

  testsupport::VsftpdServer server_;
  testsupport::TempDir dir_;
};

}  // namespace

int main(int argc, char** argv) {
  bench::Args args(argc, argv, "[rounds]");
  const int rounds = int(args.Number(1, 5, 1, 1000));
  args.End(1);
  Bench bench;
  std::string why;
  if (!bench.Start(&why)) {
    std::fprintf(stderr, "real FTP server not available: %s\n", why.c_str());
    return 2;
  }
  std::vector<Case> cases = {{"64 MiB x 1 box", "big.prn", 64u << 20, 1},
                             {"10 KiB x 10 boxes", "small.prn", 10u << 10, 10}};
  for (const Case& c : cases) bench.Make(c);
  std::string loadBefore = bench::LoadAverage();
  std::vector<std::vector<double>> ours(cases.size()), curl(cases.size());
  for (int r = 0; r < rounds; ++r) {
    for (std::size_t i = 0; i < cases.size(); ++i)
      if (!bench::AlternateRound(
              r, cases[i].title, "curl", [&] { return bench.Ours(cases[i]); }, [&] { return bench.Curl(cases[i]); },
              ours[i], curl[i]))
        return 1;
  }
  std::printf("upcaster upload to vsftpd on loopback, %d alternating rounds; every file compared byte for byte\n",
              rounds);
  std::printf("load average before: %s   after: %s\n", loadBefore.c_str(), bench::LoadAverage().c_str());
  std::printf("%-18s %-5s %10s %21s %10s %12s\n", "case", "tool", "median ms", "spread (min-max) ms", "MB/s",
              "curl/ours");
  for (std::size_t i = 0; i < cases.size(); ++i) {
    double bytes = double(cases[i].size) * cases[i].boxes;
    bench::Stats o = bench::StatsOf(ours[i]), c = bench::StatsOf(curl[i]);
    std::printf("%-18s %-5s %10.1f %10.1f - %-10.1f %10.1f %11.3fx\n", cases[i].title.c_str(), "ours",
                o.median * 1e3, o.min * 1e3, o.max * 1e3, bytes / o.median / 1e6, c.median / o.median);
    std::printf("%-18s %-5s %10.1f %10.1f - %-10.1f %10.1f\n", cases[i].title.c_str(), "curl", c.median * 1e3,
                c.min * 1e3, c.max * 1e3, bytes / c.median / 1e6);
  }
  upc::Set_Outcome_Proc(nullptr);
  return 0;
}
