// Upload of a 64 MiB file to a real FTP server (vsftpd on loopback, active
// mode): our transfer, driven as the monitor's event loop drives it
// (WaitNextEvent with a sleep of 5 ticks, then the idle step), against
// curl -T to the same server in the same run. Compare the bytes_per_second
// of the two.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <random>

#include "OT/FTPSend.h"
#include "stub_monitor_host.h"
#include "toolbox/events.h"
#include "toolbox/files.h"
#include "toolbox/netconfig.h"
#include "vsftpd_server.h"

extern char** environ;

namespace {

constexpr std::size_t kFileSize = 64u << 20;
const char* const kName = "upload64.prn";

struct Setup {
  testsupport::VsftpdServer server;
  testsupport::TempDir dir;
  std::string why;
  bool ok = false;
  FSSpec fss{};

  Setup() {
    ok = server.Start(&why);
    if (!ok) return;
    std::string bytes(kFileSize, '\0');
    std::mt19937 rng(64);
    for (char& c : bytes) c = char(rng());
    testsupport::WriteFile(dir / kName, bytes);
    tb::PathToSpec((dir / kName).string(), &fss);
    setenv("TOOLBOX_NET", "loopback", 1);
    setenv("TOOLBOX_PORTMAP", ("21:" + std::to_string(server.Port())).c_str(), 1);
    tb::ReloadNetConfig();
    OT_Init();
  }
  bool arrived() const {
    std::error_code ec;
    return std::filesystem::file_size(server.UploadFolder() / kName, ec) == kFileSize;
  }
};

Setup& setup() {
  static Setup s;
  return s;
}

SInt16 gOutcome = 0;
bool gEnded = false;
const FTP_SEND_VIEW kView{nullptr, nullptr, nullptr, nullptr, [](SEND_WND_INFO*, SInt16 result) {
                            gOutcome = result;
                            gEnded = true;
                          }};

void BM_UploadOurs(benchmark::State& state) {
  Setup& s = setup();
  if (!s.ok) {
    state.SkipWithError(("real FTP server not available: " + s.why).c_str());
    return;
  }
  FTP_Set_Send_View(&kView);
  auto owner = reinterpret_cast<DialogPtr>(std::uintptr_t(0x100));
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove(s.server.UploadFolder() / kName);
    stubhost::SetFiles(owner, {s.fss});
    SEND_WND_INFO* slot = Get_Send_Table(owner, 0x7F000001, 1);
    Get_File_Total_Size(slot, &slot->fileData);
    gEnded = false;
    state.ResumeTiming();
    // The monitor's loop: wait for an event (5 ticks at most), then the
    // idle step.
    while (!gEnded) {
      EventRecord event;
      WaitNextEvent(everyEvent, &event, 5, nullptr);
      Update_Send_Window();
    }
    if (gOutcome != FTP_SEND_DONE || !s.arrived()) {
      state.SkipWithError("the upload failed");
      break;
    }
  }
  FTP_Set_Send_View(nullptr);
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(kFileSize));
}

void BM_UploadCurl(benchmark::State& state) {
  Setup& s = setup();
  if (!s.ok) {
    state.SkipWithError(("real FTP server not available: " + s.why).c_str());
    return;
  }
  std::string url = "ftp://user:fern@127.0.0.1:" + std::to_string(s.server.Port()) + "/lp/";
  std::string file = (s.dir / kName).string();
  std::vector<std::string> args = {"curl", "-sS", "-T", file, "--ftp-port", "127.0.0.1", url};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove(s.server.UploadFolder() / kName);
    state.ResumeTiming();
    pid_t pid = -1;
    int status = -1;
    if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0 || waitpid(pid, &status, 0) != pid ||
        status != 0 || !s.arrived()) {
      state.SkipWithError("curl failed (is it installed?)");
      break;
    }
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(kFileSize));
}

BENCHMARK(BM_UploadOurs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_UploadCurl)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
