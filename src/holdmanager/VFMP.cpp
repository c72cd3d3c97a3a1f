// The held-job protocol over TCP: request frames built, reply frames
// gathered whole, records cut by a frame's end carried over, and the
// endpoint driven by its notifier.
#include "holdmanager/VFMP.h"

#include <algorithm>
#include <cstring>

#include "toolbox/clock.h"
#include "toolbox/trace.h"

namespace {

// Appends records to a frame being built, refusing to pass its end.
struct FrameWriter {
  // The whole destination buffer; every record is checked against its size, so a frame never runs
  // past it.
  std::span<UInt8> out;
  // Bytes 0-1 are kept for the frame's length and byte 2 for the request code, so records start at
  // offset 3.
  std::size_t pos = 3;
  bool ok = true;

  void record(UInt16 tag, const UInt8* value, std::size_t len) {
    // Once a record is refused, ok stays false and every later record is skipped, so the caller
    // checks ok once at the end instead of after each call.
    if (!ok || pos + 4 + len > out.size() || len > 0xFFFF) {
      ok = false;
      return;
    }
    out[pos++] = UInt8(tag >> 8);
    out[pos++] = UInt8(tag);
    out[pos++] = UInt8(len >> 8);
    out[pos++] = UInt8(len);
    if (len) std::memcpy(out.data() + pos, value, len);
    pos += len;
  }
  void id(UInt16 tag, const UInt8 (&v)[4]) { record(tag, v, 4); }
  void u8(UInt16 tag, UInt8 v) { record(tag, &v, 1); }
  void u16(UInt16 tag, UInt16 v) {
    UInt8 b[2] = {UInt8(v >> 8), UInt8(v)};
    record(tag, b, 2);
  }
  void u32(UInt16 tag, UInt32 v) {
    UInt8 b[4] = {UInt8(v >> 24), UInt8(v >> 16), UInt8(v >> 8), UInt8(v)};
    record(tag, b, 4);
  }
  // s[0] is the length byte of the Pascal string and s + 1 its first character, so only the text
  // goes out, without its length prefix.
  void text(UInt16 tag, const Str255 s) { record(tag, s + 1, s[0]); }
};

// Shared by VFMPRcv, VFMPRcvView, VFMPRcvMore and VFMPSharedFramer, so only one reply can be
// reassembled at a time.
VFMPFramer gFramer;
// The part of a record that a frame's end cut off.
std::vector<UInt8> gCarry;

const char* stateName(UInt16 s) {
  static const char* names[] = {"opening", "given-up", "send", "wait-resend", "reading", "ended", "closed"};
  // Indexed by the VFMP_ST_ values 0-6; any other state is traced as "?".
  return s < 7 ? names[s] : "?";
}

}  // namespace

// 0 seconds means no time-out and becomes all ones, which VFMPIsTimeout treats as never; 30
// seconds gives 30000 ms.
UInt32 VFMPTimeoutFromSeconds(UInt32 seconds) { return seconds ? seconds * 1000 : 0xFFFFFFFFu; }

int VFMPBuildRequest(UInt8 code, const VFMP_PARAM& p, std::span<UInt8> out) {
  // The length field and the code byte need at least 3 bytes.
  if (out.size() < 3) return -1;
  // Clearing first makes every byte past the last record 0, whatever an earlier request left in
  // the buffer.
  std::fill(out.begin(), out.end(), 0);
  FrameWriter w{out};
  // Set before the switch, but for an unknown code -1 is still returned and the frame is not used.
  out[2] = code;
  switch (code) {
    case VFMP_LIST:
    case VFMP_CHANGE:
      // The folder goes as the four bytes it came as: the number 1 on an
      // old box, the folder's own id on a newer one.
      if (p.listKind == 2) w.id(VFMP_TAG_FOLDER_ID, p.listFolder);
      w.u8(VFMP_TAG_LIST_KIND, p.listKind);
      break;
    case VFMP_INFO:
    case VFMP_DELETE:
    case VFMP_DOWNLOAD:
      w.id(VFMP_TAG_JOB_ID, p.jobId);
      w.id(VFMP_TAG_FOLDER_ID, p.folderId);
      break;
    case VFMP_RENAME:
      w.id(VFMP_TAG_JOB_ID, p.jobId);
      w.text(VFMP_TAG_JOB_NAME, p.name);
      w.text(VFMP_TAG_OWNER, p.owner);
      w.u8(VFMP_TAG_LANG, p.langCode);
      w.u8(VFMP_TAG_OS, p.osCode);
      w.id(VFMP_TAG_FOLDER_ID, p.folderId);
      break;
    case VFMP_PRINT:
      w.id(VFMP_TAG_JOB_ID, p.jobId);
      w.u32(VFMP_TAG_PRINT_OPTS, p.printOptions);
      w.u16(VFMP_TAG_PAGES, p.copies);
      w.id(VFMP_TAG_FOLDER_ID, p.folderId);
      break;
    case VFMP_THUMBNAIL:
      w.id(VFMP_TAG_JOB_ID, p.jobId);
      w.u16(VFMP_TAG_PAGE, p.page);
      w.id(VFMP_TAG_FOLDER_ID, p.folderId);
      break;
    case VFMP_FOLDER_RENAME:
      w.id(VFMP_TAG_FOLDER_ID, p.folderId);
      w.text(VFMP_TAG_FOLDER_NAME, p.name);
      w.u8(VFMP_TAG_LANG, p.langCode);
      w.u8(VFMP_TAG_OS, p.osCode);
      break;
    case VFMP_MOVE:
      w.id(VFMP_TAG_FOLDER_ID, p.folderId);
      w.id(VFMP_TAG_JOB_ID, p.jobId);
      w.id(VFMP_TAG_TARGET_FOLDER, p.targetFolderId);
      break;
    default:
      // 7 and 9-15 are reserved, 0, 16 and above 19 unknown: nothing is sent.
      return -1;
  }
  // A record that did not fit leaves a partial frame, so nothing is returned for it.
  if (!w.ok) return -1;
  // The length counts the code and the records but not its own two bytes. For example, LIST of
  // kind 1: 3 header bytes plus a 5-byte record give pos 8, so L is 6 and 8 is returned.
  std::size_t L = w.pos - 2;
  out[0] = UInt8(L >> 8);
  out[1] = UInt8(L);
  return int(w.pos);
}

OTResult VFMPSendRequest(TCPEPInfo* ep, UInt8 code, const VFMP_PARAM& p) {
  if (!ep) return -1;
  int n = VFMPBuildRequest(code, p, std::span<UInt8>(ep->sndBuf, sizeof ep->sndBuf));
  if (n < 0) return -1;
  // A new listing starts with an empty receive buffer, so nothing from an earlier reply is read as
  // part of it.
  if (code == VFMP_LIST || code == VFMP_CHANGE) {
    std::memset(ep->rcvBuf, 0, sizeof ep->rcvBuf);
    ep->rcvBufLen = 0;
  }
  ep->sndBufLen = UInt32(n);
  return TCP_Snd(ep, ep->sndBuf, UInt32(n), 0);
}

bool VFMPFramer::HasFrame() const {
  // The 2-byte length at head_ plus its own two bytes is the frame's full size; fewer than 4 held
  // bytes never count as a frame.
  return Held() >= 4 && Held() >= std::size_t(VFMPGet16(buf_.data() + head_)) + 2;
}

std::span<UInt8> VFMPFramer::Room(std::size_t want) {
  // When everything has been handed out, the offsets go back to 0 for free, without moving any
  // bytes.
  if (head_ == tail_) head_ = tail_ = 0;
  // Held bytes are moved to the front only when the space at the end is short, so spans handed out
  // earlier stay valid until this point.
  if (buf_.size() - tail_ < want) {
    if (head_) {
      std::memmove(buf_.data(), buf_.data() + head_, Held());
      tail_ -= head_;
      head_ = 0;
    }
    // The buffer grows only when compacting still leaves too little room, so after a flood it
    // stays at its largest size.
    if (buf_.size() - tail_ < want) buf_.resize(tail_ + want);
  }
  return std::span<UInt8>(buf_.data() + tail_, want);
}

void VFMPFramer::Append(std::span<const UInt8> bytes) {
  if (bytes.empty()) return;
  std::memcpy(Room(bytes.size()).data(), bytes.data(), bytes.size());
  Commit(bytes.size());
}

int VFMPFramer::Next(std::span<UInt8> out) {
  if (Held() < 4) return 0;
  std::size_t n = std::size_t(VFMPGet16(buf_.data() + head_)) + 2;
  // The length is checked before the whole frame has arrived, so a frame that is too long is
  // refused as soon as its header is seen, not after it has been buffered.
  if (n > out.size()) {
    tb::TraceRefusal("vfmp", "frame of %zu bytes is longer than the %zu-byte buffer", n, out.size());
    Clear();
    return kVFMPFrameTooLong;
  }
  // The frame is not complete yet; its bytes stay held for the next call.
  if (Held() < n) return 0;
  std::memcpy(out.data(), buf_.data() + head_, n);
  head_ += n;
  return int(n);
}

std::span<const UInt8> VFMPFramer::NextView(std::size_t max, bool* tooLong) {
  *tooLong = false;
  if (Held() < 4) return {};
  std::size_t n = std::size_t(VFMPGet16(buf_.data() + head_)) + 2;
  if (n > max) {
    tb::TraceRefusal("vfmp", "frame of %zu bytes is longer than the %zu-byte buffer", n, max);
    Clear();
    *tooLong = true;
    return {};
  }
  if (Held() < n) return {};
  std::span<const UInt8> v(buf_.data() + head_, n);
  head_ += n;
  return v;
}

VFMPFramer& VFMPSharedFramer() { return gFramer; }

namespace {
// One read of at most want bytes into the framer's own buffer: what came
// (0 when nothing), or a receive error.
OTResult readInto(TCPEPInfo* ep, std::size_t want) {
  // Room can move or grow the buffer, so any view that NextView returned before this call is no
  // longer valid.
  std::span<UInt8> room = gFramer.Room(want);
  UInt32 got = UInt32(room.size());
  OTFlags flags = 0;
  OTResult r = TCP_Rcv(ep, room.data(), &got, &flags);
  if (r < 0) return r;
  // A zero result counts as no bytes, whatever TCP_Rcv put in got.
  if (r == 0) got = 0;
  gFramer.Commit(got);
  return OTResult(got);
}

// Reads until a frame is whole or nothing more has come (so "no frame"
// always means the data was read out, and its arrival will be reported
// again); a few large reads at most, so little is held beyond one frame.
OTResult fillFramer(TCPEPInfo* ep) {
  // At most 4 reads of 16 × 16384 bytes each; the loop stops as soon as one frame is whole.
  for (int reads = 0; !gFramer.HasFrame() && reads < 4; ++reads) {
    OTResult r = readInto(ep, 16 * kVFMPRcvBufSize);
    // kOTNoDataErr only means nothing more has arrived yet, so the loop stops without an error.
    if (r < 0 && r != kOTNoDataErr) return r;
    if (r <= 0) break;
  }
  return 0;
}
}  // namespace

OTResult VFMPRcvMore(TCPEPInfo* ep, std::size_t want) {
  if (!ep) return kOTBadDataErr;
  OTResult r = readInto(ep, want);
  return r == 0 ? kOTNoDataErr : r;
}

OTResult VFMPRcvView(TCPEPInfo* ep, std::span<const UInt8>* frame) {
  *frame = {};
  if (!ep) return kOTBadDataErr;
  OTResult r = fillFramer(ep);
  if (r < 0) return r;
  bool tooLong = false;
  *frame = gFramer.NextView(kVFMPRcvBufSize, &tooLong);
  if (tooLong) return kVFMPFrameTooLong;
  return OTResult(frame->size());
}

OTResult VFMPRcv(TCPEPInfo* ep, UInt8* buf, UInt32* len) {
  // Passing every argument as null is a reset: the held bytes are dropped and nothing is read.
  if (!ep && !buf && !len) {
    gFramer.Clear();
    return 0;
  }
  if (!ep || !buf || !len) return kOTBadDataErr;
  UInt32 cap = *len;
  *len = 0;
  // A frame already whole is handed out before more is read, so a peer
  // that floods never makes the held bytes grow past one read.
  OTResult rr = fillFramer(ep);
  if (rr < 0) return rr;
  int n = gFramer.Next(std::span<UInt8>(buf, cap));
  if (n < 0) return n;
  *len = UInt32(n);
  return n;
}

int VFMPGetResult(UInt8* dest, std::span<const UInt8> frame) {
  if (frame.size() < 4) return 0;
  // The 8-byte form is used only when the frame has 8 bytes and the 16-bit value at offsets 4-5 is
  // not 0.
  int n = (frame.size() >= 8 && VFMPGet16(frame.data() + 4) != 0) ? 8 : 4;
  std::memcpy(dest, frame.data(), std::size_t(n));
  return n;
}

int VEMPAdjustRcv(UInt8* record, std::span<const UInt8> frame, std::size_t* pos) {
  const std::size_t end = frame.size();
  if (*pos >= end) return 0;
  // The header: from the carry, completed from this frame, or read here.
  UInt8 head[4];
  // The first four carried bytes, if there are any, are the start of the header. For example, with
  // 2 bytes carried, the next 2 bytes come from the frame at *pos.
  std::size_t have = std::min<std::size_t>(gCarry.size(), 4);
  if (have) std::memcpy(head, gCarry.data(), have);
  while (have < 4 && *pos < end) head[have++] = frame[(*pos)++];
  // Even the header was cut off: the bytes that came are carried, and 0 is returned.
  if (have < 4) {
    gCarry.assign(head, head + have);
    return 0;
  }
  const std::size_t valueLen = VFMPGet16(head + 2);
  // Value bytes that came in earlier frames, after the carried header.
  std::size_t carriedValue = gCarry.size() > 4 ? gCarry.size() - 4 : 0;
  std::size_t need = valueLen - carriedValue;
  std::size_t avail = end - *pos;
  // The rest of the value is not in this frame, so the header, the carried value bytes and this
  // frame's tail become the new carry, and *pos moves to the end.
  if (avail < need) {
    // The value goes on in the next frame: keep header and what came.
    std::vector<UInt8> keep(head, head + 4);
    if (carriedValue) keep.insert(keep.end(), gCarry.begin() + 4, gCarry.end());
    keep.insert(keep.end(), frame.begin() + std::ptrdiff_t(*pos), frame.end());
    gCarry.swap(keep);
    *pos = end;
    return 0;
  }
  // The whole record is assembled header first, then the carried value bytes, then the rest from
  // this frame; the carry is then emptied for the next record.
  std::memcpy(record, head, 4);
  if (carriedValue) std::memcpy(record + 4, gCarry.data() + 4, carriedValue);
  if (need) std::memcpy(record + 4 + carriedValue, frame.data() + *pos, need);
  *pos += need;
  gCarry.clear();
  return 1;
}

void VFMPResetCarry() { gCarry.clear(); }
std::size_t VFMPCarryHeld() { return gCarry.size(); }

void VFMPGetParam(UInt8* dest, const UInt8* record) { std::memcpy(dest, record, 4); }

Boolean VFMPIsTimeout(TCPEPInfo* ep, UInt32 ms) {
  // All ones is the "no time-out" value that VFMPTimeoutFromSeconds produces.
  if (!ep || ms == 0xFFFFFFFFu) return false;
  return UInt32(GetSpentTime(&ep->epi)) > MilliToTick(ms);
}

void VFMPSetState(VFMP_CMD_INFO* cmd, UInt16 state, const char* why) {
  // Setting the same state again is neither traced nor stored.
  if (cmd->state == state) return;
  tb::TraceState("vfmp", "command", cmd, stateName(cmd->state), stateName(state), why);
  cmd->state = state;
}

namespace {

void clearOT(TCPEPInfo* ep) { std::memset(&ep->epi, 0, sizeof ep->epi); }

}  // namespace

UInt16 VFMPClose(VFMP_CMD_INFO* cmd, UInt16 error) {
  if (!cmd) return error;
  cmd->error = error;
  TCPEPInfo* ep = cmd->ep;
  // An endpoint is counted as open only while it still has an endpoint reference; clearOT zeroes
  // that reference after each close.
  bool open = ep && ep->epi.epRef;
  // Once the connection has ended or closed, only the error is recorded; the state is returned and
  // the notifier does the rest.
  if (open && (cmd->state == VFMP_ST_ENDED || cmd->state == VFMP_ST_CLOSED)) return cmd->state;
  if (open) {
    EndpointRef ref = ep->epi.epRef;
    OTSetSynchronous(ref);
    OTSetNonBlocking(ref);
    // The orderly release is sent only after a request has gone out; before that the endpoint is
    // just unbound and closed.
    if (cmd->sent) OT_SndOrderlyDisconnect(&ep->epi);
    OT_Unbind(&ep->epi);
    OT_CloseEndpoint(&ep->epi);
    clearOT(ep);
  }
  VFMPSetState(cmd, VFMP_ST_CLOSED, "closed");
  return cmd->state;
}

UInt16 VFMPAbort(VFMP_CMD_INFO* cmd, UInt16 error) {
  if (!cmd) return error;
  TCPEPInfo* ep = cmd->ep;
  // An ended connection would normally be finished by the notifier's unbind, so it is closed here
  // at once and marked closed.
  if (ep && ep->epi.epRef && cmd->state == VFMP_ST_ENDED) {
    // The rest of the close is not waited for: the record's end is now.
    OTSetSynchronous(ep->epi.epRef);
    OT_CloseEndpoint(&ep->epi);
    clearOT(ep);
    cmd->error = error;
    VFMPSetState(cmd, VFMP_ST_CLOSED, "given up");
    return cmd->state;
  }
  return VFMPClose(cmd, error);
}

void VFMPNotifyProc(void* context, OTEventCode code, OTResult result, void* cookie) {
  auto* cmd = static_cast<VFMP_CMD_INFO*>(context);
  // Without a command or an endpoint there is nothing to update and no one to wake.
  if (!cmd || !cmd->ep) return;
  TCPEPInfo* ep = cmd->ep;
  EPInfo* epi = &ep->epi;
  switch (code) {
    case T_OPENCOMPLETE:
      epi->epRef = static_cast<EndpointRef>(cookie);
      // A failed open closes any endpoint that was handed back and marks the command closed; this
      // is the only path that returns without calling wake.
      if (result != kOTNoError || !epi->epRef) {
        if (epi->epRef) OT_CloseEndpoint(epi);
        clearOT(ep);
        // An error that was already recorded is kept.
        if (!cmd->error) cmd->error = VFMP_ERR_TIMEOUT_CONNECT;
        VFMPSetState(cmd, VFMP_ST_CLOSED, "open failed");
        return;
      }
      OTSetNonBlocking(epi->epRef);
      OT_SetTimeout(epi, SInt32(cmd->timeout));
      OT_Bind(epi);
      break;
    case T_BINDCOMPLETE: {
      if (result != kOTNoError) {
        VFMPSetState(cmd, VFMP_ST_ENDED, "bind failed");
        OT_Unbind(epi);
        break;
      }
      ep->localIpAddr = OT_GetMyIpAddress();
      ep->localPort = ep->iAddr.fPort;
      OSStatus r = TCP_Connect(ep, cmd->ipAddr, kVFMPPort);
      // Any connect result other than these three starts a disconnect, which leads to the
      // disconnect and unbind events.
      if (r != kOTNoError && r != kOTNoDataErr && r != kOTLookErr) OT_RcvDisconnect(epi);
      break;
    }
    case T_CONNECT:
      TCP_RcvConnect(ep);
      VFMPSetState(cmd, VFMP_ST_SEND, "connected");
      break;
    case T_DISCONNECT:
    case T_RESET:
      VFMPSetState(cmd, VFMP_ST_ENDED, "peer disconnected");
      OT_RcvDisconnect(epi);
      OT_Unbind(epi);
      break;
    case T_ORDREL:
      VFMPSetState(cmd, VFMP_ST_ENDED, "peer released");
      OT_RcvOrderlyDisconnect(epi);
      // The release is answered only when receiving it raised no error.
      if (epi->err == 0) OT_SndOrderlyDisconnect(epi);
      OT_Unbind(epi);
      break;
    case T_DISCONNECTCOMPLETE:
    case OT_FLUSH_COMPLETE:
      VFMPSetState(cmd, VFMP_ST_ENDED, "disconnected");
      OT_Unbind(epi);
      break;
    case T_UNBINDCOMPLETE:
      // Unbinding is the last step of every disconnect path; the endpoint is closed here and the
      // command becomes closed.
      if (epi->epRef) OT_CloseEndpoint(epi);
      clearOT(ep);
      VFMPSetState(cmd, VFMP_ST_CLOSED, "unbound");
      break;
    default: break;
  }
  // Called after every event handled here, including unknown ones, so the reader runs again on the
  // loop's next turn.
  if (cmd->wake) cmd->wake(cmd->wakeCookie);
}

namespace {
OTNotifyUPP gVFMPNotifyUPP = nullptr;
}

OSStatus VFMPOpen(VFMP_CMD_INFO* cmd) {
  // The notifier UPP is created once and shared by every endpoint.
  if (!gVFMPNotifyUPP) gVFMPNotifyUPP = NewOTNotifyUPP(VFMPNotifyProc);
  TCPEPInfo* ep = cmd->ep;
  ep->remoteIpAddr = cmd->ipAddr;
  ep->remotePort = kVFMPPort;
  ep->epi.timeout = SInt32(cmd->timeout);
  VFMPSetState(cmd, VFMP_ST_OPENING, "opening");
  return OT_OpenEndpoint(&ep->epi, OT_PROTO_TCP, gVFMPNotifyUPP, cmd, true);
}

bool VFMPCheckTimeout(VFMP_CMD_INFO* cmd) {
  // A closed command, or one without an open endpoint, cannot time out.
  if (cmd->state == VFMP_ST_CLOSED || !cmd->ep || !cmd->ep->epi.epRef) return false;
  if (!VFMPIsTimeout(cmd->ep, cmd->timeout)) return false;
  VFMPClose(cmd, cmd->sent ? VFMP_ERR_TIMEOUT_REPLY : VFMP_ERR_TIMEOUT_CONNECT);
  // The close may have left the rest to the notifier; the error stands.
  if (cmd->state == VFMP_ST_ENDED) {
    cmd->error = cmd->sent ? VFMP_ERR_TIMEOUT_REPLY : VFMP_ERR_TIMEOUT_CONNECT;
  }
  return true;
}

bool VFMPConnectionOver(VFMP_CMD_INFO* cmd) {
  if (cmd->state != VFMP_ST_CLOSED) return false;
  // A closed connection with no error and no last reply frame counts as a failure: error 4 after
  // the send, error 1 before.
  if (!cmd->error && !cmd->replyDone) cmd->error = cmd->sent ? VFMP_ERR_RECEIVE : VFMP_ERR_TIMEOUT_CONNECT;
  return true;
}

void VFMPAdopt(VFMP_CMD_INFO* to, VFMP_CMD_INFO* from) {
  to->ep = from->ep;
  // The old record gives up the endpoint, so its VFMPRelease does nothing to the connection it
  // handed over.
  from->ep = nullptr;
  if (!gVFMPNotifyUPP) gVFMPNotifyUPP = NewOTNotifyUPP(VFMPNotifyProc);
  // The notifier now receives the new record as its context, so later events update that record.
  if (to->ep && to->ep->epi.epRef) OTInstallNotifier(to->ep->epi.epRef, gVFMPNotifyUPP, to);
  VFMPSetState(to, VFMP_ST_SEND, "took over an open connection");
  to->sent = 0;
  to->replyDone = 0;
}

void VFMPRelease(VFMP_CMD_INFO* cmd) {
  if (!cmd || !cmd->ep) return;
  if (cmd->ep->epi.epRef) {
    OTSetSynchronous(cmd->ep->epi.epRef);
    OT_CloseEndpoint(&cmd->ep->epi);
  }
  // The endpoint is freed here, so the record must not be used for receiving afterwards.
  delete cmd->ep;
  cmd->ep = nullptr;
}
