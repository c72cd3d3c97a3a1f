// Reply decoding: replies built by the emulator's builders (written from
// the box's side) decoded as the poll step decodes them.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "box_names.h"
#include "Monitor/ReplyDecode.h"
#include "Monitor/StatusDisplay.h"
#include "pboxemu/monitor_replies.h"
#include "toolbox/bundle.h"
#include "toolbox/textencoding.h"

using pboxemu::PrinterState;
using pboxemu::PrinterStatus;
using pboxemu::StatusForState;

namespace {

// Holds what one Feed call reports: the reply kind ChkRecvCmd recognised, the data length it gave,
// and the change bits from GetVemoStatus. The result stays 0 when the reply is not one of the two
// status forms.
struct Decoded {
  short kind = 0;
  int result = 0;
  UInt16 dataLen = 0;
};

// Stands for the state that one status window keeps from poll to poll. info and saved live across
// Feed calls on the same Window, so the second of two identical replies can decode to result 0, as
// VolatileBytesAndChangeBits expects.
struct Window {
  VEMOINFO info{};
  StatusMemory saved{};
  NICINFO nic{};

  // Copies the reply into a zeroed 1024-byte buffer, dropping anything past 1024. ChkRecvCmd is
  // told only the byte count that fit, so the kind and length it returns come from that count.
  Decoded Feed(const std::vector<UInt8>& reply) {
    UInt8 buf[1024] = {};
    std::memcpy(buf, reply.data(), std::min<std::size_t>(reply.size(), sizeof buf));
    Decoded d;
    d.kind = ChkRecvCmd(buf, std::min<std::size_t>(reply.size(), sizeof buf), &d.dataLen);
    // Only the two status forms go on to decoding. Information and unknown replies return here
    // with result 0.
    if (d.kind != kReplyPlum7Stat && d.kind != kReplyQsvDStat) return d;
    // The status data begins 13 bytes into the reply, after the header that ChkRecvCmd read.
    std::span<UInt8> data(buf + 13, sizeof buf - 13);
    // Set_Macintosh_Memory runs for both forms, and Convert_Status runs after it only for the
    // PLUM7 form. Each must return 1 for the case to pass.
    EXPECT_EQ(Set_Macintosh_Memory(data), 1);
    if (d.kind == kReplyPlum7Stat) {
      EXPECT_EQ(Convert_Status(data), 1);
    }
    // GetVemoStatus fills info and nic from the data and compares it with what saved holds from
    // earlier calls. Its return value is the set of change bits.
    d.result = GetVemoStatus(data, &info, &saved, &nic);
    return d;
  }
};

// Gives the status of a ready printer of the given controller type. Every case starts from it and
// then sets or clears bytes on top.
PrinterStatus Base(int icType) { return StatusForState(PrinterState::Ready, icType); }

}  // namespace

// Each field rule: status bytes in, decoded fields out, through both reply
// forms (the word form must give the same record as the byte form).
TEST(Decode, FieldRulesThroughBothReplyForms) {
  // One field rule: a controller type, a change to the 256 status bytes, and checks on the decoded
  // VEMOINFO.
  struct Case {
    const char* name;
    int icType;
    std::function<void(std::array<UInt8, 256>&)> set;
    std::function<void(const VEMOINFO&)> check;
  };
  const Case cases[] = {
      {"ready", 2, [](auto&) {},
       [](const VEMOINFO& v) {
         EXPECT_EQ(v.IcType, 2);
         EXPECT_EQ(v.MainReady, 1);
         EXPECT_EQ(v.MainPower, 0);
         EXPECT_EQ(v.SubPageNum, 12);
         EXPECT_EQ(v.SubDpiX, 600);
         EXPECT_STREQ(v.VerCon, "2.60");
         EXPECT_STREQ(v.VerIF, "1.20");
         EXPECT_EQ(v.DeMemSize, 64);
         EXPECT_EQ(v.DePrintSpd, 3);
       }},
      {"asleep, no reg", 2,
       [](auto& s) {
         // Bit 0 of S0 with an error code in S10: the check expects power 2, and no error or
         // paper-out fields, since the error byte is not read here.
         s[0] |= 1;
         s[10] = 0x1F;
       },
       [](const VEMOINFO& v) {
         EXPECT_EQ(v.MainPower, 2);
         EXPECT_EQ(v.MainReady, 0);
         EXPECT_EQ(v.MainStsErr, 0);  // not awake: error bits not read
         EXPECT_EQ(v.MSPaperOut, 0);
       }},
      {"asleep, reg", 2, [](auto& s) { s[0] |= 0x41; }, [](const VEMOINFO& v) { EXPECT_EQ(v.MainPower, 1); }},
      {"receiving", 2, [](auto& s) { s[1] = 2; },
       [](const VEMOINFO& v) {
         EXPECT_EQ(v.MainRecv, 1);
         EXPECT_EQ(v.MainRecvSub, 2);
         EXPECT_EQ(v.MainReady, 0);
       }},
      {"basic status", 2,
       [](auto& s) {
         s[0] |= 2;
         // With bit 1 of S0 set, bit 3 of S6 decides between basic status (code 3 kept) and busy
         // (basic status left 0).
         s[6] = 0x08 | 3;
       },
       [](const VEMOINFO& v) {
         EXPECT_EQ(v.MainStsBas, 3);
         EXPECT_EQ(v.MainBusy, 0);
       }},
      {"busy", 2,
       [](auto& s) {
         s[0] |= 2;
         s[6] = 3;
       },
       [](const VEMOINFO& v) {
         EXPECT_EQ(v.MainStsBas, 0);
         EXPECT_EQ(v.MainBusy, 1);
       }},
      {"supplies out", 2, [](auto& s) { s[10] = 0xF0 | 4; },
       [](const VEMOINFO& v) {
         EXPECT_EQ(v.MainStsErr, 4);
         EXPECT_EQ(v.MSPaperOut, 16);
         EXPECT_EQ(v.MSInkNo, 1);
         EXPECT_EQ(v.MSMasterNo, 1);
         EXPECT_EQ(v.MSBoxFull, 1);
       }},
      {"wait modes", 2, [](auto& s) { s[1] = 0x28; },
       [](const VEMOINFO& v) {
         EXPECT_EQ(v.MainWaitMode, 1);
         EXPECT_EQ(v.MainPrintWait, 1);
       }},
      {"memory capped", 2, [](auto& s) { s[2] = 150; }, [](const VEMOINFO& v) { EXPECT_EQ(v.SubMemPer, 100); }},
      {"two drums, plate", 4,
       [](auto& s) {
         s[45] = 2;
         s[43] = 0x1F;
         s[48] = 0xFF;
         s[35] = 5;
         s[62] = 0xA4;
       },
       [](const VEMOINFO& v) {
         EXPECT_EQ(v.CmDrmNum, 2);
         EXPECT_EQ(v.pDrm[1].InkRm, 11);
         EXPECT_EQ(v.pDrm[1].DrmInfo, 1);
         EXPECT_EQ(v.pDrm[1].DrmCol, 127);
         EXPECT_EQ(v.pDrm[1].DrmDens, 5);
         EXPECT_EQ(v.MainStsDrmSec, 5);
         EXPECT_EQ(v.MainStsDrmPlat, 1);
       }},
      {"old layout", 0,
       [](auto& s) {
         s[0] = 0;
         s[28] = (2 << 2) | 2;
         s[11] = (3 << 3) | 5;
         s[10] = 0x80 | 0x10;
       },
       [](const VEMOINFO& v) {
         EXPECT_EQ(v.IcType, 0);
         EXPECT_EQ(v.DeMemSize, 64);
         EXPECT_EQ(v.pDrm[0].InkRm, 1);
         EXPECT_EQ(v.pDrm[0].DrmSiz, 5);
         EXPECT_EQ(v.pDrm[0].DrmCol, 3);
         EXPECT_EQ(v.CmMasterRm, 1);
         EXPECT_EQ(v.CmDisNum, 1);
         EXPECT_EQ(v.pDis[0].DisRm, 10);  // box full
         EXPECT_EQ(v.CmPprNum, 1);
         EXPECT_EQ(v.pPpr[0].PprRm, 0);  // paper out
       }},
      {"boxes and trays", 2,
       [](auto& s) {
         s[26] = 20;
         s[27] = 255;
         s[36] = 10;
         s[37] = 51;
         s[13] = 0x10 | 0x40 | 3;
         s[59] = 0x52;
         s[38] = 0x20 | 0x0F;
         s[39] = 0x84;
       },
       [](const VEMOINFO& v) {
         EXPECT_EQ(v.CmDisNum, 2);
         EXPECT_EQ(v.pDis[0].HanMax, 200);
         EXPECT_EQ(v.pDis[0].DisRm, 11);
         EXPECT_EQ(v.pDis[1].DisRm, 5);  // (51 * 100 / 100 + 5) / 10
         EXPECT_EQ(v.CmPprNum, 2);
         EXPECT_EQ(v.pPpr[0].PprRm, 3);
         EXPECT_EQ(v.pPpr[0].PprTray, 1);
         EXPECT_EQ(v.pPpr[0].PprType, 5);
         EXPECT_EQ(v.pPpr[0].PprQty, 2);
         EXPECT_EQ(v.pPpr[1].PprRm, 11);  // level bit clear
         EXPECT_EQ(v.pPpr[1].PprSiz, 4);
       }},
      {"sorter, stapler, tape, scan", 4,
       [](auto& s) {
         s[14] = 0x40 | 0x20 | 0x08 | 5;
         s[15] = 0x18 | 2;
         s[49] = 0x20 | 0x10 | 3;
         s[29] = 0x5E;
       },
       [](const VEMOINFO& v) {
         EXPECT_EQ(v.DeSrtAct, 1);
         EXPECT_EQ(v.DeSrtPaper, 2);
         EXPECT_EQ(v.DeSrtConn, 1);
         EXPECT_EQ(v.DeSrtMode, 5);
         EXPECT_EQ(v.DeStplHari, 1);
         EXPECT_EQ(v.DeStplFlg, 1);
         EXPECT_EQ(v.DeStplMode, 2);
         EXPECT_EQ(v.DeTpSrtConn, 1);
         EXPECT_EQ(v.DeTpSrtTape, 2);
         EXPECT_EQ(v.DeTpSrtMode, 3);
         EXPECT_EQ(v.DeScnDensity, 5);
         EXPECT_EQ(v.DeScnOrg, 1);
         EXPECT_EQ(v.DeScnMode, 3);
       }},
      {"held memory, functions", 4,
       [](auto& s) {
         s[50] = 1;
         s[51] = 2;
         s[52] = 0;
         s[53] = 9;
         s[64] = 0xC0;
         s[65] = 0x80;
       },
       [](const VEMOINFO& v) {
         // 258 is 0x0102, so bytes 50 and 51 are read high byte first. DeHldMemZan is 9 from bytes
         // 52 and 53 (0x0009) in the same way.
         EXPECT_EQ(v.DeHldMem, 258u);
         EXPECT_EQ(v.DeHldMemZan, 9u);
         EXPECT_EQ(v.KinoMainte, 1);
         EXPECT_EQ(v.KinoSupply, 1);
         EXPECT_EQ(v.KinoSNMP, 1);
       }},
  };
  // Each case runs through both reply forms, each on a fresh Window. A first decode always reports
  // both change bits, and the data length is 533 for PLUM7 and 277 for QSV-D.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PrinterStatus st = Base(c.icType);
    c.set(st.s);
    for (bool plum7 : {false, true}) {
      SCOPED_TRACE(plum7 ? "PLUM7" : "QSV-D");
      Window w;
      Decoded d = w.Feed(pboxemu::StatusReply(plum7, st));
      EXPECT_EQ(d.kind, plum7 ? kReplyPlum7Stat : kReplyQsvDStat);
      EXPECT_EQ(d.dataLen, plum7 ? 533 : 277);
      EXPECT_EQ(d.result, kDecodeStatusChanged | kDecodeHeaderChanged);
      // The same check runs on both forms' info, so a field the word form decodes differently
      // fails under the PLUM7 trace.
      c.check(w.info);
    }
  }
}

TEST(Decode, ControllerTypeCodes) {
  // S0 codes and the IcType each gives. 0x98 and 0xBC come out as 1, the same as 0x80, and 0x00
  // gives type 0.
  const std::pair<UInt8, int> cases[] = {{0x00, 0}, {0x80, 1}, {0x84, 2}, {0x88, 4}, {0x8C, 5},
                                         {0x90, 6}, {0x94, 7}, {0x98, 1}, {0xBC, 1}};
  for (auto [s0, type] : cases) {
    PrinterStatus st = Base(2);
    st.s[0] = s0;
    Window w;
    // Only the QSV-D form is fed. A fresh Window per code keeps earlier decodes from mattering.
    w.Feed(pboxemu::StatusReply(false, st));
    EXPECT_EQ(w.info.IcType, type) << int(s0);
  }
}

TEST(Decode, VolatileBytesAndChangeBits) {
  PrinterStatus st = Base(2);
  Window w;
  // A fresh window's first decode reports 0x11, and an identical second reply reports 0.
  EXPECT_EQ(w.Feed(pboxemu::StatusReply(false, st)).result, 0x11);
  // A snapshot taken before the volatile bytes change. The memcmp below shows that not one byte of
  // info moved.
  VEMOINFO before = w.info;
  EXPECT_EQ(w.Feed(pboxemu::StatusReply(false, st)).result, 0);
  // Bytes that move without a change of state.
  for (int i : {11, 16, 17, 20, 21, 24, 25, 30, 31, 33, 34, 54, 58, 63, 66, 80, 102}) st.s[i] ^= 0x5A;
  // Bit 0 of S5 feeds the "result error" key in the display test. Its other seven bits are set
  // here and must change nothing.
  st.s[5] |= 0xFE;
  EXPECT_EQ(w.Feed(pboxemu::StatusReply(false, st)).result, 0);
  EXPECT_EQ(std::memcmp(&before, &w.info, sizeof before), 0);
  // A new send-data size is a header change only.
  st.sendLen = 4096;
  EXPECT_EQ(w.Feed(pboxemu::StatusReply(false, st)).result, kDecodeHeaderChanged);
  EXPECT_EQ(w.info.SubSendData, 4096u);
  // A change in S103 alone reports a status change with no header bit.
  st.s[103] = 1;
  EXPECT_EQ(w.Feed(pboxemu::StatusReply(false, st)).result, kDecodeStatusChanged);
  // In the oldest layout S0's other bits are the volatile ones and S11 counts.
  PrinterStatus old = Base(0);
  // A separate window for type 0, so that its baseline is its own first decode.
  Window w0;
  w0.Feed(pboxemu::StatusReply(false, old));
  // 0x34 flips bits 2, 4 and 5 of S0, which the old layout treats as volatile. Flipping bit 0 of
  // S11 then counts as a change.
  old.s[0] ^= 0x34;
  EXPECT_EQ(w0.Feed(pboxemu::StatusReply(false, old)).result, 0);
  old.s[11] ^= 1;
  EXPECT_EQ(w0.Feed(pboxemu::StatusReply(false, old)).result, kDecodeStatusChanged);
}

// Lengths that lie, replies cut short, unknown arguments: never a read
// past what arrived.
TEST(Decode, FramingRefusesAndClampsLengths) {
  // A whole QSV-D reply of a ready type-2 printer, used as the base for every framing case.
  std::vector<UInt8> good = pboxemu::StatusReply(false, Base(2));
  struct Case {
    const char* name;
    std::vector<UInt8> reply;
    std::size_t received;
    short kind;
    UInt16 len;
  };
  // Writes n high byte first into the reply's first two bytes, its length field.
  auto withLength = [&](UInt16 n) {
    auto r = good;
    be::put16(r.data(), n);
    return r;
  };
  // Worked cases: a claimed length of 4000 is clamped to the 277 data bytes present. 100 bytes
  // received leaves 100 - 13 = 87. A length of 13 leaves 0 data bytes, while 5 is shorter than the
  // header and is refused. The iris case hands on only 12 bytes.
  const Case cases[] = {
      {"exact", good, good.size(), kReplyQsvDStat, 277},
      {"length beyond what came", withLength(4000), good.size(), kReplyQsvDStat, 277},
      {"cut short", good, 100, kReplyQsvDStat, 87},
      {"length inside the header", withLength(5), good.size(), kReplyUnknown, 0},
      {"header only", withLength(13), good.size(), kReplyQsvDStat, 0},
      {"argument cut", good, 8, kReplyUnknown, 0},
      {"unknown argument", {0, 8, 'G', 'A', 'R', 'B', 0, 0}, 8, kReplyUnknown, 0},
      {"iris", pboxemu::IrisInfoReply({}), 12, kReplyIrisInfo, 0},
  };
  for (const Case& c : cases) {
    // exact holds only the received bytes, so any read past them would run off the vector.
    std::vector<UInt8> exact(c.reply.begin(), c.reply.begin() + std::min(c.received, c.reply.size()));
    UInt16 len = 0;
    EXPECT_EQ(ChkRecvCmd(exact.data(), exact.size(), &len), c.kind) << c.name;
    // The length is checked only when a kind was recognised, that is, when the kind is nonzero.
    if (c.kind) {
      EXPECT_EQ(len, c.len) << c.name;
    }
  }
  // 100 bytes are too few for either converter, and both return 0 without converting.
  std::vector<UInt8> small(100);
  EXPECT_EQ(Set_Macintosh_Memory(small), 0);
  EXPECT_EQ(Convert_Status(small), 0);
}

// Every key of the display table, each from the status bytes that select
// it, through the decoder and the display fill as a window runs them.
TEST(Decode, EveryDisplayKeyFromItsStatusBytes) {
  using S = std::array<UInt8, 256>;
  // One display row: the status bytes and controller state that select it, and the message number,
  // icon, error ID and pop state the fill must produce.
  struct Case {
    const char* name;
    int icType;
    std::function<void(S&, UInt8&)> set;  // the status bytes and the controller state
    const char* key;                      // "" where no rule sets the keys
    SInt16 icon, err;
    UInt16 pop;
  };
  // Bits set on the ready printer's bytes.
  auto on = [](std::initializer_list<std::pair<int, UInt8>> bits) {
    // The initializer_list is copied into a vector inside the lambda, because the list's own array
    // ends with the full expression that made it.
    return [bits = std::vector(bits)](S& s, UInt8&) {
      for (auto [at, v] : bits) s[std::size_t(at)] |= v;
    };
  };
  // Puts an error code into S10 on top of the ready bytes.
  auto error = [&](UInt8 code) { return on({{10, code}}); };
  // Sets bit 1 of S0 and the basic-status flag and code in S6. By default S45 has bit 6 set (a
  // single drum); callers pass 2 to get two drums, and S62 picks the drum.
  auto basic = [](UInt8 code, UInt8 s45 = 0x40 | 2, UInt8 s62 = 0) {
    return [=](S& s, UInt8&) {
      s[0] |= 0x02;
      s[6] = 0x08 | code;
      s[45] = s45;  // bit 6 clear: two drums
      s[62] = s62;
    };
  };
  // Where several bits are set, the row name says which key wins. For example, 0xC0 sets two
  // supply bits and must give 15, not 14. Controller state 255 alone gives key 22 with no status
  // bits changed.
  const Case cases[] = {
      {"result error", 2, on({{5, 1}}), "23", 151, 273, kPopCommError},
      {"controller error", 2, [](S&, UInt8& nic) { nic = 255; }, "22", 151, 272, kPopCommError},
      {"asleep", 2, on({{0, 0x01}}), "05", 151, 0, kPopSleep},
      {"on", 2, on({{0, 0x41}}), "06", 151, 0, kPopPower},
      {"error 1", 2, error(1), "17", 151, 267, kPopError},
      {"error 2", 2, error(2), "03", 151, 253, kPopError},
      {"error 3", 2, error(3), "18", 151, 268, kPopError},
      {"error 4", 2, error(4), "19", 151, 269, kPopError},
      {"error 5", 2, error(5), "20", 151, 270, kPopError},
      {"error 6", 2, error(6), "21", 151, 271, kPopError},
      {"error 7", 2, error(7), "25", 151, 275, kPopError},
      {"error 8", 2, error(8), "04", 151, 254, kPopError},
      {"error 9 sets no keys", 2, error(9), "", 0, 0, kPopError},
      {"busy", 2, on({{0, 0x02}}), "26", 151, 276, kPopBusyError},
      {"paper out", 2, error(0x10), "02", 151, 252, kPopSupply},
      {"box full over paper out", 2, error(0x90), "14", 151, 264, kPopSupply},
      {"master out over box full", 2, error(0xC0), "15", 151, 265, kPopSupply},
      {"ink out over master out", 2, error(0x60), "16", 151, 266, kPopSupply},
      {"basic 1", 2, basic(1), "09", 153, 0, kPopBusy},
      {"basic 2", 2, basic(2), "10", 157, 0, kPopBusy},
      {"basic 3", 2, basic(3), "11", 158, 0, kPopBusy},
      {"basic 4", 2, basic(4), "27", 162, 0, kPopBusy},
      {"basic 1, plate drum", 4, basic(1, 2, 1 << 2), "09", 154, 0, kPopBusy},
      {"basic 1, other drum", 4, basic(1, 2), "09", 155, 0, kPopBusy},
      {"basic 1, two drums, older type", 2, basic(1, 2), "09", 156, 0, kPopBusy},
      {"basic 3, second drum", 5, basic(3, 2, 1 << 5), "11", 159, 0, kPopBusy},
      {"basic 3, other drum", 5, basic(3, 2), "11", 160, 0, kPopBusy},
      {"basic 3, two drums, older type", 1, basic(3, 2), "11", 161, 0, kPopBusy},
      {"waiting", 2, on({{1, 0x10}}), "12", 151, 262, kPopWait},
      // A print wait is a wait as well: the later row overrides.
      {"waiting to print", 2, on({{1, 0x28}}), "13", 151, 263, kPopWait},
      {"waiting, registered", 2, on({{0, 0x40}, {1, 0x10}}), "28", 151, 278, kPopWait},
      {"waiting to print, registered", 2, on({{0, 0x40}, {1, 0x28}}), "28", 151, 278, kPopWait},
      {"ready", 2, on({}), "01", 151, 0, kPopReady},
      {"receiving", 2, on({{1, 0x02}}), "07", 152, 0, kPopBusy},
      {"receiving, registered", 2, on({{0, 0x40}, {1, 0x02}}), "08", 152, 0, kPopBusy},
      {"nothing applies", 2, on({{1, 0x01}}), "", 0, 0, 77},
  };
  // PopStat starts at 77 on each fresh window. The "nothing applies" row then shows that a status
  // no rule matches leaves it untouched.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PrinterStatus st = Base(c.icType);
    c.set(st.s, st.nicStat);
    Window w;
    w.info.PopStat = 77;
    const int result = w.Feed(pboxemu::StatusReply(false, st)).result;
    VEMOSTATUSSET set{};
    // The display fill reads the decoded info, the controller info and the decode's change bits,
    // as a window does after a poll.
    Disp_Main_Stat(&w.info, &w.nic, &set, result, 0);
    // mesKey and comKey are Pascal strings, a length byte followed by the text, so an empty key
    // has length 0.
    const std::string key(reinterpret_cast<const char*>(set.mesKey + 1), set.mesKey[0]);
    const std::string comment(reinterpret_cast<const char*>(set.comKey + 1), set.comKey[0]);
    // The message and comment keys share one number: "05" gives MESSAGE05 and COMMENT05.
    EXPECT_EQ(key, *c.key ? std::string("MESSAGE") + c.key : "");
    EXPECT_EQ(comment, *c.key ? std::string("COMMENT") + c.key : "");
    EXPECT_EQ(set.IconID, c.icon);
    EXPECT_EQ(set.ErrID, c.err);
    EXPECT_EQ(w.info.PopStat, c.pop);
  }
}

// The bar is the byte count as a percentage of the chosen scale. 524288 bytes is 512 KB, or 50 of
// 1 MB. 1500000 bytes is 1.43 MB, or 14 of 10 MB. 400 MB is 80 of 500 MB. 1000 bytes rounds to 0.
TEST(Decode, SendBarScales) {
  struct Case {
    UInt32 bytes;
    const char* size;
    SInt32 bar;
    const char* scale;
  };
  const Case cases[] = {
      {0, "0.00 Byte", 0, "    1 MB"},         {1000, "1000.00 Byte", 0, "    1 MB"},
      {524288, "512.00 KB", 50, "    1 MB"},   {1500000, "1.43 MB", 14, "   10 MB"},
      {60u << 20, "60.00 MB", 60, "  100 MB"}, {400u << 20, "400.00 MB", 80, "  500 MB"},
  };
  for (const Case& c : cases) {
    VEMOINFO v{};
    v.SubSendData = c.bytes;
    UInt8 size[16], scale[16];
    // Starts at -1, so a case expecting 0 shows that the bar was written.
    SInt32 bar = -1;
    GetSendBar(&v, size, &bar, scale);
    EXPECT_STREQ(reinterpret_cast<char*>(size + 1), c.size);
    EXPECT_EQ(bar, c.bar) << c.bytes;
    EXPECT_STREQ(reinterpret_cast<char*>(scale + 1), c.scale);
  }
  // 600 MB is past the largest scale in the cases. The bar and the scale text keep their earlier
  // values, which the presets 42 and "old" reveal.
  VEMOINFO big{};
  big.SubSendData = 600u << 20;
  // A Pascal "old" with a NUL after it, so that STREQ can read from scale + 1.
  UInt8 size[16], scale[16] = {3, 'o', 'l', 'd', 0};
  SInt32 bar = 42;
  GetSendBar(&big, size, &bar, scale);
  EXPECT_EQ(bar, 42);
  EXPECT_STREQ(reinterpret_cast<char*>(scale + 1), "old");
}

// For every power value 0 to 3, a communication error gives message 24 and error 274, and power is
// forced to 2. Power 1 and 3 keep memory, page count and drum count. Power 0 and 2 blank them: 0,
// 65535 and 0.
TEST(Decode, ErrorViewsKeepOrBlankValues) {
  for (int power : {0, 1, 2, 3}) {
    VEMOINFO v{};
    v.SubMemPer = 40;
    v.SubPageNum = 7;
    v.CmDrmNum = 1;
    v.pDrm[0].InkRm = 5;
    v.SubSendData = 99;
    VEMOSTATUSSET set{};
    DispErrStatus(&v, &set, kErrComm, power);
    bool holds = power == 1 || power == 3;
    EXPECT_EQ(v.PopStat, kPopCommError);
    EXPECT_STREQ(reinterpret_cast<char*>(set.mesKey + 1), "MESSAGE24");
    EXPECT_EQ(set.ErrID, 274);
    EXPECT_EQ(set.memory, holds ? 40 : 0);
    EXPECT_EQ(v.SubPageNum, holds ? 7 : 65535);
    EXPECT_EQ(v.CmDrmNum, holds ? 1 : 0);
    EXPECT_EQ(v.MainPower, 2);
  }
}

namespace {

// A network description with a field for each information level. The address 0x7F000005 is read
// back as 127 and 5 in pIp[0] and pIp[3].
pboxemu::NetDescription Net(const char* type) {
  pboxemu::NetDescription n;
  std::memcpy(n.type.data(), type, std::strlen(type));
  n.mac = {0, 0x80, 0x92, 1, 2, 3};
  n.ip = 0x7F000005;
  n.subnet = 0xFFFFFF00;
  n.dns2 = 0x0A000001;
  n.apple = "Office";
  n.zone = "Zone A";
  n.machine = "PBOX";
  n.contact = "Admin";
  n.authen = 2;
  n.community = "public";
  n.wireless = 1;
  n.linkSpeed = 54;
  n.ssid = "LAN";
  n.channel = 11;
  n.scope = "scope";
  n.smtp = 1;
  n.svNameS = "mail.example";
  n.portS = 25;
  return n;
}

}  // namespace

TEST(Decode, InformationFormsAtEachLevel) {
  struct Case {
    const char* type;
    int level;
  };
  // Three models at levels 0, 4 and 5. Wireless fields appear from level 4 on, and TCP extension,
  // scope and SMTP fields only at level 5. Lower levels leave them 0 or empty.
  for (Case c : {Case{"VEMOPLEX[C]", 0}, Case{"VEMOPLEX[D]", 4}, Case{"VEMOPLEX[DII]", 5}}) {
    SCOPED_TRACE(c.type);
    std::vector<UInt8> reply = pboxemu::IrisInfoReply(Net(c.type));
    UInt16 len = 0;
    ASSERT_EQ(ChkRecvCmd(reply.data(), reply.size(), &len), kReplyIrisInfo);
    NETINFO net{};
    UInt8 flags = 0;
    EXPECT_EQ(GetIrisInfo(reply.data() + 12, len, &net, &flags), 1);
    EXPECT_EQ(flags, kInfoChanged);
    EXPECT_STREQ(net.szType, c.type);
    EXPECT_EQ(net.pIp[0], 127);
    EXPECT_EQ(net.pIp[3], 5);
    EXPECT_STREQ(net.szZone, "Zone A");
    EXPECT_STREQ(net.szContact, "Admin");
    EXPECT_EQ(net.bAuthen, 2);
    EXPECT_EQ(net.bDns, 1);
    EXPECT_EQ(net.bWireless, c.level >= 4 ? 1 : 0);
    EXPECT_EQ(net.wLinkSpeed, c.level >= 4 ? 54 : 0);
    EXPECT_EQ(net.bChannel, c.level >= 4 ? 11 : 0);
    EXPECT_EQ(net.bTcpExt, c.level >= 5 ? 1 : 0);
    EXPECT_STREQ(net.szScopeId, c.level >= 5 ? "scope" : "");
    EXPECT_STREQ(net.szSmtpSvNameS, c.level >= 5 ? "mail.example" : "");
    EXPECT_EQ(net.wPortNoS, c.level >= 5 ? 25 : 0);
    // The same reply again changes nothing.
    flags = 0;
    // Decoding the same reply into the same net returns 0 and sets no flag.
    EXPECT_EQ(GetIrisInfo(reply.data() + 12, len, &net, &flags), 0);
    EXPECT_EQ(flags, 0);
  }
  // The PLUM7 information form carries 792 data bytes and no zone, so szZone stays empty while the
  // AppleTalk name is kept.
  std::vector<UInt8> p7 = pboxemu::Plum7InfoReply(Net("VEMOPLEX-OLD"));
  UInt16 len = 0;
  ASSERT_EQ(ChkRecvCmd(p7.data(), p7.size(), &len), kReplyPlum7Info);
  EXPECT_EQ(len, 792);
  NETINFO net{};
  // A null flags pointer is accepted.
  EXPECT_EQ(GetPlum7Info(p7.data() + 13, len, &net, nullptr), 1);
  EXPECT_EQ(net.pMac[1], 0x80);
  EXPECT_EQ(net.pSubnet[2], 0xFF);
  EXPECT_STREQ(net.szApple, "Office");
  EXPECT_STREQ(net.szZone, "");
}

// Hostile information replies: texts without their NUL are cut to their
// fields, a walk cut short leaves the rest cleared.
TEST(Decode, InformationFaultsStayInBounds) {
  pboxemu::StatusFaultSpec unterminated{pboxemu::StatusFault::Unterminated, 0};
  // The Unterminated fault drops the texts' NULs. szApple still ends at 32 characters.
  std::vector<UInt8> r = pboxemu::IrisInfoReply(Net("VEMOPLEX[DII]"), unterminated);
  NETINFO net{};
  GetIrisInfo(r.data() + 12, r.size() - 12, &net, nullptr);
  EXPECT_EQ(std::strlen(net.szApple), 32u);
  EXPECT_EQ(std::strlen(net.szZone), 0u);  // the walk ended in the first long text
  EXPECT_EQ(net.bWireless, 0);

  // The data length of an intact iris reply. The cuts run from none to all but its last byte.
  const UInt32 full = UInt32(pboxemu::IrisInfoReply(Net("VEMOPLEX[DII]")).size() - 12);
  for (UInt32 cut : {0u, 5u, 20u, 40u, 70u, full - 1}) {
    std::vector<UInt8> t = pboxemu::IrisInfoReply(Net("VEMOPLEX[DII]"), {pboxemu::StatusFault::TruncatedIris, cut});
    UInt16 len = 0;
    ASSERT_EQ(ChkRecvCmd(t.data(), t.size(), &len), kReplyIrisInfo);
    // Only the bytes that came are handed on, as a copy of their own.
    std::vector<UInt8> data(t.begin() + 12, t.begin() + 12 + len);
    NETINFO n{};
    GetIrisInfo(data.data(), data.size(), &n, nullptr);
    // wPortNoS is filled only at the end of a level-5 walk, so it must be 0 for every cut.
    EXPECT_EQ(n.wPortNoS, 0) << cut;
  }
  std::vector<UInt8> p7 = pboxemu::Plum7InfoReply(Net("X"), unterminated);
  NETINFO p{};
  GetPlum7Info(p7.data() + 13, p7.size() - 13, &p, nullptr);
  EXPECT_EQ(std::strlen(p.szApple), 32u);
  // p still holds what the first call decoded, so pIp[0] reading 0 shows that the 8-byte call
  // cleared the fields.
  GetPlum7Info(p7.data() + 13, 8, &p, nullptr);
  EXPECT_EQ(p.pIp[0], 0);

  // A name longer than its field (16 bytes) is cut before the character
  // that does not fit, as the language's encoding reads it: what the page
  // shows is the start of the whole name, with no broken character at its
  // end. Every name of the shared table, in both languages.
  for (const char* language : {"en", "ja"}) {
    // Sets the language so that GetApplicationTextEncoding follows it. It is reset to "" at the
    // end of the test.
    tb::SetSystemLanguage(language);
    for (const testsupport::BoxName& b : testsupport::BoxNames()) {
      SCOPED_TRACE(std::string(language) + " " + b.what);
      pboxemu::NetDescription d = Net("VEMOPLEX[DII]");
      // Starts from "a" and appends the held name until the text is longer than 16 bytes, so every
      // name overflows the field.
      for (d.machine = "a"; d.machine.size() <= 16;) d.machine += b.held;
      std::vector<UInt8> reply = pboxemu::IrisInfoReply(d);
      NETINFO n{};
      GetIrisInfo(reply.data() + 12, reply.size() - 12, &n, nullptr);
      const std::string kept = tb::TextFromEncoding(n.szMachine, GetApplicationTextEncoding());
      // At least 14 bytes must be kept, so the cut drops no more than a part of one character.
      EXPECT_GE(std::strlen(n.szMachine), 14u);
      // Both sides are decoded in the same encoding. A prefix match shows the kept text is the
      // start of the name with no broken character at its end.
      EXPECT_TRUE(tb::TextFromEncoding(d.machine, GetApplicationTextEncoding()).starts_with(kept)) << kept;
    }
  }
  tb::SetSystemLanguage("");
}

// The model text from a 16-byte type block whose last byte is 0x50. GetVemoplexType returns that
// byte for every model except QSV-A, where it returns 0.
TEST(Decode, ModelTexts) {
  struct Case {
    const char* type;
    const char* model;
  };
  const Case cases[] = {{"VEMOPLEX[C]", "QSV-C"}, {"VEMOPLEX[DII]", "QSV-D2"},  {"VEMOPLEX[D]", "QSV-D"},
                        {"VEMOPLEX[E]", "QSV-E"}, {"VEMOPLEX  QSV-B", "QSV-B"}, {"VEMOPLEX-OLD", "QSV-A"}};
  for (const Case& c : cases) {
    UInt8 t[16] = {};
    std::memcpy(t, c.type, std::strlen(c.type));
    t[15] = 0x50;
    char out[8];
    UInt8 sub = GetVemoplexType(out, t);
    EXPECT_STREQ(out, c.model);
    EXPECT_EQ(sub, std::strcmp(c.model, "QSV-A") == 0 ? 0 : 0x50);
  }
}
