// FTP upload to a real FTP server (vsftpd on loopback, active mode): our
// transfer, driven as the monitor's event loop drives it (WaitNextEvent
// with a sleep of 5 ticks, then the idle step), against curl -T to the same
// server, alternating run by run (the order swaps every round). Cases: one
// 64 MiB file, one 1 MiB file, 100 files of 10 KiB (one job, one curl
// session). Every received file is compared byte for byte with its source.
//
//   ftp_bench [rounds]        (default 7)
//
// Prints, per case and tool, the median and the spread (min-max) of the
// wall time, the median throughput, the ratio of curl's median time to
// ours (>= 1: ours is as fast or faster), and the load average before and
// after. Both times run from nothing to the last file confirmed: ours
// includes opening the control connection and logging in, curl's also
// starting its process, which is timed alone too ("less start": the ratio
// with that taken off curl's time).
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_util.h"
#include "OT/FTPSend.h"
#include "stub_monitor_host.h"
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
  std::vector<std::string> names;  // files in the job, in order
  std::size_t size = 0;            // of each
  std::string curlSource;          // what curl -T is given
};

SInt16 gOutcome = 0;
bool gEnded = false;
const FTP_SEND_VIEW kView{nullptr, nullptr, nullptr, nullptr, [](SEND_WND_INFO*, SInt16 result) {
                            gOutcome = result;
                            gEnded = true;
                          }};

class Bench {
 public:
  bool Start(std::string* why) {
    if (!server_.Start(why)) return false;
    setenv("TOOLBOX_NET", "loopback", 1);
    setenv("TOOLBOX_PORTMAP", ("21:" + std::to_string(server_.Port())).c_str(), 1);
    tb::ReloadNetConfig();
    OT_Init();
    FTP_Set_Send_View(&kView);
    return true;
  }

  Case Make(const std::string& title, int count, std::size_t size, const std::string& stem) {
    Case c{title, {}, size, {}};
    for (int i = 0; i < count; ++i) {
      char name[64];
      if (count == 1)
        std::snprintf(name, sizeof name, "%s.prn", stem.c_str());
      else
        std::snprintf(name, sizeof name, "%s%03d.prn", stem.c_str(), i);
      c.names.push_back(name);
      std::string bytes = bench::RandomBytes(size, unsigned(size + i));
      testsupport::WriteFile(dir_ / name, bytes);
    }
    c.curlSource = count == 1
                       ? (dir_ / c.names[0]).string()
                       : (dir_ / (stem + "[000-" + std::to_string(100 + count - 1).substr(1) + "].prn")).string();
    return c;
  }

  // Seconds, or a negative value when the upload failed or a file arrived
  // different.
  double Ours(const Case& c) {
    Clear(c);
    std::vector<FSSpec> specs;
    for (const std::string& n : c.names) {
      FSSpec fss{};
      tb::PathToSpec((dir_ / n).string(), &fss);
      specs.push_back(fss);
    }
    auto owner = reinterpret_cast<DialogPtr>(std::uintptr_t(0x100));
    stubhost::SetFiles(owner, specs);
    gEnded = false;
    UInt64 start = tb::MonotonicMicros();
    SEND_WND_INFO* slot = Get_Send_Table(owner, 0x7F000001, UInt16(c.names.size()));
    Get_File_Total_Size(slot, &slot->fileData);
    // The monitor's loop: wait for an event (5 ticks at most), then the
    // idle step.
    while (!gEnded) {
      EventRecord event;
      WaitNextEvent(everyEvent, &event, 5, nullptr);
      Update_Send_Window();
    }
    double secs = double(tb::MonotonicMicros() - start) / 1e6;
    // Connections still closing are reclaimed before the next run.
    for (int i = 0; i < 5000 && FTP_Reap_Contexts() != 0; ++i) tb::Pump(1);
    return gOutcome == FTP_SEND_DONE && Arrived(c) ? secs : -1;
  }

  double Curl(const Case& c) {
    Clear(c);
    std::string url = "ftp://user:fern@127.0.0.1:" + std::to_string(server_.Port()) + "/lp/";
    double secs = bench::SpawnTimed({"curl", "-sS", "--ftp-port", "127.0.0.1", "-T", c.curlSource, url});
    return secs >= 0 && Arrived(c) ? secs : -1;
  }

  // What starting curl alone costs (curl --version), to tell its start
  // from its transfer.
  double CurlStart() { return bench::SpawnTimed({"curl", "--version"}); }

 private:
  void Clear(const Case& c) {
    for (const std::string& n : c.names) std::filesystem::remove(server_.UploadFolder() / n);
  }
  bool Arrived(const Case& c) {
    for (const std::string& n : c.names)
      if (testsupport::ReadFile(server_.UploadFolder() / n) != testsupport::ReadFile(dir_ / n)) {
        std::fprintf(stderr, "%s arrived different\n", n.c_str());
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
  const int rounds = int(args.Number(1, 7, 1, 1000));
  args.End(1);
  Bench bench;
  std::string why;
  if (!bench.Start(&why)) {
    std::fprintf(stderr, "real FTP server not available: %s\n", why.c_str());
    return 2;
  }
  std::vector<Case> cases = {bench.Make("64 MiB", 1, 64u << 20, "big"), bench.Make("1 MiB", 1, 1u << 20, "mid"),
                             bench.Make("100 x 10 KiB", 100, 10u << 10, "small")};
  std::string loadBefore = bench::LoadAverage();
  std::vector<std::vector<double>> ours(cases.size()), curl(cases.size());
  std::vector<double> curlStart;
  for (int r = 0; r < rounds; ++r) {
    curlStart.push_back(bench.CurlStart());
    for (std::size_t i = 0; i < cases.size(); ++i)
      if (!bench::AlternateRound(
              r, cases[i].title, "curl", [&] { return bench.Ours(cases[i]); }, [&] { return bench.Curl(cases[i]); },
              ours[i], curl[i]))
        return 1;
  }
  std::printf("FTP upload to vsftpd on loopback, %d alternating rounds; every file compared byte for byte\n", rounds);
  std::printf("load average before: %s   after: %s\n", loadBefore.c_str(), bench::LoadAverage().c_str());
  bench::Stats start = bench::StatsOf(curlStart);
  std::printf("curl's process start alone (curl --version): median %.1f ms, spread %.1f - %.1f ms\n",
              start.median * 1e3, start.min * 1e3, start.max * 1e3);
  std::printf("%-14s %-5s %10s %21s %10s %12s %14s\n", "case", "tool", "median ms", "spread (min-max) ms", "MB/s",
              "curl/ours", "less start");
  for (std::size_t i = 0; i < cases.size(); ++i) {
    double bytes = double(cases[i].size) * double(cases[i].names.size());
    bench::Stats o = bench::StatsOf(ours[i]), c = bench::StatsOf(curl[i]);
    std::printf("%-14s %-5s %10.1f %10.1f - %-10.1f %10.1f %11.3fx %13.3fx\n", cases[i].title.c_str(), "ours",
                o.median * 1e3, o.min * 1e3, o.max * 1e3, bytes / o.median / 1e6, c.median / o.median,
                (c.median - start.median) / o.median);
    std::printf("%-14s %-5s %10.1f %10.1f - %-10.1f %10.1f\n", cases[i].title.c_str(), "curl", c.median * 1e3,
                c.min * 1e3, c.max * 1e3, bytes / c.median / 1e6);
  }
  FTP_Set_Send_View(nullptr);
  return 0;
}
