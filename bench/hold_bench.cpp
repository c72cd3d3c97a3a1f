// Timing program of the held-job manager's transfers as a person runs
// them: the real program in its own process, its drawn buttons clicked,
// against an emulated box in another process and LPRng's lpd in a network
// namespace of its own (hold_window_probe runs the rounds there):
//   - a 64 MiB job downloaded (Download clicked, the Save chooser
//     answered), against hold_fetch, a small tool that fetches the job's
//     bytes into a file, started as its own process for every transfer;
//   - uploads of 64 MiB and 1 MiB (Yes clicked in the upload question)
//     into the daemon, against Debian's lpr to the same daemon;
// alternating with the reference tool round by round, first on the
// machine as it is, then with busy processes of the benchmark's own beside
// it, each headless and under Xvfb, and each of those with the box (the
// emulated box and the daemon) sharing the CPUs as the scheduler places it
// and with the box on a CPU of its own, the computer's processes kept off
// it, as a real box has a processor of its own. Each case opens several
// programs: their first transfers (cold) are figures of their own, apart
// from the later ones (warm). A round in which a line of the program that
// times it reached the probe late is dropped and counted. Every
// condition's figures are printed under its label with the load average,
// then all of them in one summary, each transfer's time beside the CPU
// time and the voluntary and involuntary switches its process spent on it
// (the program's from the click to the command's end, the reference's
// whole process). Every byte of every file is compared.
//
//   hold_bench [rounds] [busy-processes] [programs] [late-ms] [cases] [displays]
//
// rounds: the warm rounds of each program (default 8); busy-processes: the
// load's (default 2.5 per CPU, 0 leaves the loaded runs out); programs: per
// case and condition (default 6); late-ms: the lateness past which a round
// is dropped (default 1); cases: "all" or "download" (the uploads left
// out); displays: "both" or "headless" (the Xvfb runs left out).
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>

#include "bench_util.h"
#include "lpd/lpd_namespace.h"
#include "test_support.h"

int main(int argc, char** argv) {
  bench::Args args(argc, argv, "[rounds] [busy-processes] [programs] [late-ms] [all|download] [both|headless]");
  const int rounds = int(args.Number(1, 8, 0, 1000));
  const int burners = int(args.Number(2, std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)) * 5 / 2, 0, 256));
  const int programs = int(args.Number(3, 6, 1, 1000));
  const double lateMs = args.Real(4, 1, 0.001, 1e6);
  const bool uploads = args.Choice(5, {"all", "download"}) == "all";
  const std::string displays = args.Choice(6, {"both", "headless"});
  args.End(6);
  testsupport::TempDir dir;
  const std::size_t kBig = 64u << 20;
  const std::string big = (dir.path() / "up64.bin").string(), small = (dir.path() / "up1.bin").string();
  testsupport::WriteFile(big, bench::RandomBytes(kBig, 64));
  testsupport::WriteFile(small, bench::RandomBytes(1u << 20, 1));
  std::printf(
      "held-job manager transfers, the program as a person runs it; %d programs per case, each 1 cold and %d warm"
      " rounds; load average: %s\n",
      programs, rounds, bench::LoadAverage().c_str());
  std::fflush(stdout);
  char late[32];
  std::snprintf(late, sizeof late, "%g", lateMs);
  const std::string probe = std::string(HOLD_WINDOW_PROBE) + " " + std::to_string(programs) + " " +
                            std::to_string(rounds) + " " + std::to_string(kBig) + " " + std::to_string(burners) + " " +
                            late + " " + displays + " \"$LPD\" /var/spool/lpd/hold_1" +
                            (uploads ? " '" + big + "' '" + small + "'" : "");
  // A bound far above the run's length (8 conditions, 3 cases, about 6 s
  // to open a program and 1.5 s a round), so only a run that hangs meets it.
  const long bound = 600 + 8L * 3 * programs * (30 + 6L * rounds);
  holdtest::LpdRun run = holdtest::RunWithLpd((dir.path() / "lpd").string(), 1, probe + "; echo PROBE $?", int(bound));
  if (!run.ran) {
    std::printf("not run: %s\n", run.why.c_str());
    return 2;
  }
  // The probe's report, without the daemon's list of what it holds.
  std::istringstream in(run.output);
  int status = -1;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("FILE ", 0) == 0 || line.rfind("LINE ", 0) == 0) continue;
    if (line.rfind("PROBE ", 0) == 0) {
      status = std::stoi(line.substr(6));
      continue;
    }
    std::printf("%s\n", line.c_str());
  }
  std::printf("load average after: %s\n", bench::LoadAverage().c_str());
  if (status != 0) std::printf("what the run said:\n%s", testsupport::ReadFile(dir.path() / "lpd/run.err").c_str());
  return status == 0 ? 0 : 1;
}
