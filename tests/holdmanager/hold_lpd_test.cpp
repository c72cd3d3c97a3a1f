// The upload against a real line-printer daemon (LPRng's lpd) in a network
// namespace of its own: a 10 MiB file arrives whole with its control file,
// from a reserved port, and the client falls back to any port when every
// reserved one is taken; names the program's encoding cannot hold arrive
// in one that can.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

#include "lpd/lpd_namespace.h"
#include "test_support.h"

namespace holdtest {
namespace {

bool Has(const std::string& out, const std::string& line) { return out.find(line + "\n") != std::string::npos; }

// Names the program's encoding cannot hold are uploaded all the same: a
// Japanese name from the English program in the Japanese encoding (that
// language's clients read it), a French one from the Japanese program in
// the Western encoding, and an emoji, which no language holds, as "_" (the
// rest in the first encoding that holds it). The line-printer protocol
// carries no language code: the job's name is its bytes. The owner's name
// goes the same way; an empty one as the account's login name.
TEST(RealLpd, FilesArriveWholeFromAReservedPortAndNamesInAnEncodingThatHoldsThem) {
  testsupport::TempDir dir;
  std::string big = (dir / "big.bin").string(), small = (dir / "two.txt").string();
  {
    std::mt19937 rng(7);
    std::string data(10 << 20, '\0');
    for (char& c : data) c = char(rng());
    testsupport::WriteFile(big, data);
    testsupport::WriteFile(small, "second\n");
  }
  const struct {
    std::string local;
    int encoding;
    std::string held, owner, ownerHeld;
  } names[] = {
      {"日本語の資料.txt", 0, "\x93\xFA\x96\x7B\x8C\xEA\x82\xCC\x8E\x91\x97\xBF.txt", "山田", "\x8E\x52\x93\x63"},
      {"café ü.txt", 1, "caf\x8E \x9F.txt", "Renée Müller", "Ren\216e M\x9Fller"},
      {"旅行 \U0001F600.txt", 0, "\x97\xB7\x8D\x73 _.txt", "", ""},
  };
  const std::string probe = std::string("env -u TOOLBOX_PORTMAP TOOLBOX_NET=loopback ") + HOLD_LPR_PROBE;
  std::string commands = probe + " --queue=2 '" + big + "'\n" + probe + " --occupy --queue=1 '" + small + "'\n";
  // Then the names, to queues 3 to 5.
  for (std::size_t i = 0; i < std::size(names); ++i) {
    const std::string path = (dir / names[i].local).string();
    testsupport::WriteFile(path, "file " + std::to_string(i) + "\n");
    commands += probe + " --queue=" + std::to_string(i + 3) + " --encoding=" + std::to_string(names[i].encoding) +
                " '--owner=" + names[i].owner + "' '" + path + "'\n";
  }
  LpdRun run = RunWithLpd((dir / "lpd").string(), 5, commands);
  if (!run.ran) GTEST_SKIP() << "no real line-printer daemon here: " << run.why;
  const std::string& out = run.output;
  // Every upload ended with "all sent".
  std::size_t sent = 0;
  for (std::size_t at = out.find("CODE -85"); at != std::string::npos; at = out.find("CODE -85", at + 1)) ++sent;
  EXPECT_EQ(sent, 2 + std::size(names)) << out;
  // The daemon holds the whole data file and the job's control lines.
  EXPECT_NE(out.find(" 10485760\n"), std::string::npos) << out;
  EXPECT_TRUE(Has(out, "LINE 2 H=probehost")) << out;
  EXPECT_TRUE(Has(out, "LINE 2 P=prober")) << out;
  EXPECT_TRUE(Has(out, "LINE 2 J=big.bin")) << out;
  EXPECT_TRUE(Has(out, "LINE 2 size=10485760")) << out;
  auto remotePort = [&](const char* queue) {
    const std::size_t at = out.find(std::string("LINE ") + queue + " remoteport=0x");
    return at == std::string::npos ? 0ul : std::stoul(out.substr(at + 20), nullptr, 16);
  };
  // The first came from a reserved port: 721, or the next one free (the
  // daemon's own connections take these ports too).
  const unsigned long firstPort = remotePort("2");
  EXPECT_TRUE(firstPort >= 721 && firstPort <= 731) << firstPort << "\n" << out;
  // The second came from a port outside 721-731, every one of them taken.
  EXPECT_TRUE(Has(out, "LINE 1 J=two.txt")) << out;
  const unsigned long port = remotePort("1");
  ASSERT_NE(port, 0ul) << out;
  EXPECT_TRUE(port < 721 || port > 731) << port;
  EXPECT_TRUE(Has(out, "HELD 11")) << out;
  for (std::size_t i = 0; i < std::size(names); ++i) {
    SCOPED_TRACE(names[i].local);
    const std::string q = "LINE " + std::to_string(i + 3) + " ";
    EXPECT_TRUE(Has(out, q + "J=" + names[i].held)) << out;
    // The owner, or the login name of the namespace's account: never empty, never the address.
    const std::size_t p = out.find(q + "P=" + names[i].ownerHeld);
    EXPECT_TRUE(p != std::string::npos && out.compare(p, q.size() + 3, q + "P=\n") && !Has(out, q + "P=127.0.0.1"))
        << out;
    // The source name stands among the data file's values.
    const std::size_t files = out.find(q + "hfdatafiles=");
    ASSERT_NE(files, std::string::npos) << out;
    EXPECT_NE(out.substr(files, out.find('\n', files) - files).find("\x02N=" + names[i].held + "\x02"),
              std::string::npos)
        << out;
    EXPECT_TRUE(Has(out, q + "size=7")) << out;
  }
}

}  // namespace
}  // namespace holdtest
