// The animation control "SysAnimate32": opens a silent AVI clip from a file
// or an "AVI" resource, checked as RIFF/AVI with exactly one video stream,
// uncompressed or RLE8, no audio stream and at least one frame, and plays a
// range of its frames at the clip's rate on the layer's clock, telling the
// parent ACN_START and ACN_STOP by WM_COMMAND. Nothing is drawn.
#include <algorithm>
#include <cstring>

#include "internal.h"

namespace zun::user {

namespace {

constexpr UINT_PTR kFrameTimer = 1;
constexpr DWORD kLargestClip = 64u << 20;

struct Clip {
  DWORD microsPerFrame = 0;
  DWORD frames = 0;
  DWORD width = 0;
  DWORD height = 0;
  std::vector<BYTE> format;               // the stream's bitmap header and palette
  std::vector<std::vector<BYTE>> images;  // the frames' data, in their order
};

struct Animation {
  std::optional<Clip> clip;
  bool playing = false;
  UINT from = 0;
  UINT to = 0;
  UINT repeat = 0;  // (UINT)-1: without end
  DWORD started = 0;
  UINT frame = 0;
};

std::mutex animateMutex;
std::map<HWND, Animation> animations;

using AnimateLock = std::lock_guard<std::mutex>;

DWORD le32(const BYTE* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<DWORD>(p[3]) << 24); }

bool isFourCC(const BYTE* p, const char* code) { return memcmp(p, code, 4) == 0; }

// What the header list of a clip says, gathered while walking its chunks.
struct Survey {
  bool header = false;
  Clip clip;
  int videoStreams = 0;
  int otherStreams = 0;
  bool playableFormat = true;
  bool movie = false;
};

// The frames of a movi list in [at, end): its "##db" and "##dc" chunks,
// also inside "rec " lists; a chunk running past the end is left out.
void collectFrames(const BYTE* data, size_t at, size_t end, Clip& clip, int depth) {
  if (depth > 4) return;
  while (at + 8 <= end) {
    const BYTE* chunk = data + at;
    const DWORD length = le32(chunk + 4);
    if (length > end - at - 8) return;
    if (isFourCC(chunk, "LIST") && length >= 4) {
      collectFrames(data, at + 12, at + 8 + length, clip, depth + 1);
    } else if (chunk[2] == 'd' && (chunk[3] == 'b' || chunk[3] == 'c')) {
      clip.images.emplace_back(chunk + 8, chunk + 8 + length);
    }
    at += 8 + static_cast<size_t>(length) + (length & 1);
  }
}

// Walks the chunks in [at, end); every chunk must lie inside. LIST chunks
// are entered; the kind of the enclosing stream list is kept for strf.
bool walk(const BYTE* data, size_t at, size_t end, Survey& s, int depth, const char** streamKind) {
  if (depth > 4) return false;
  while (at + 8 <= end) {
    const BYTE* chunk = data + at;
    const DWORD length = le32(chunk + 4);
    if (length > end - at - 8) return false;
    const BYTE* body = chunk + 8;
    if (isFourCC(chunk, "LIST")) {
      if (length < 4) return false;
      if (isFourCC(body, "movi")) {
        s.movie = true;
        collectFrames(data, at + 12, at + 8 + length, s.clip, depth + 1);
      } else if (!walk(data, at + 12, at + 8 + length, s, depth + 1, streamKind)) {
        return false;
      }
    } else if (isFourCC(chunk, "avih")) {
      if (length < 56) return false;
      s.header = true;
      s.clip.microsPerFrame = le32(body);
      s.clip.frames = le32(body + 16);
      s.clip.width = le32(body + 32);
      s.clip.height = le32(body + 36);
    } else if (isFourCC(chunk, "strh")) {
      if (length < 8) return false;
      const bool video = isFourCC(body, "vids");
      *streamKind = video ? "vids" : "other";
      if (video) {
        ++s.videoStreams;
      } else {
        ++s.otherStreams;
      }
    } else if (isFourCC(chunk, "strf") && *streamKind && strcmp(*streamKind, "vids") == 0) {
      // A bitmap header: the compression at offset 16, BI_RGB or BI_RLE8.
      if (length < 20) return false;
      const DWORD compression = le32(body + 16);
      if (compression != 0 && compression != 1) s.playableFormat = false;
      s.clip.format.assign(body, body + length);
    }
    at += 8 + static_cast<size_t>(length) + (length & 1);
  }
  return true;
}

std::optional<Clip> checkClip(const BYTE* data, size_t size) {
  if (size < 12 || !isFourCC(data, "RIFF") || !isFourCC(data + 8, "AVI ")) return std::nullopt;
  const DWORD riff = le32(data + 4);
  if (riff < 4 || riff > size - 8) return std::nullopt;
  Survey s;
  const char* kind = nullptr;
  if (!walk(data, 12, 8 + static_cast<size_t>(riff), s, 0, &kind)) return std::nullopt;
  if (!s.header || !s.movie || s.videoStreams != 1 || s.otherStreams != 0 || !s.playableFormat || s.clip.frames == 0) {
    return std::nullopt;
  }
  return s.clip;
}

std::optional<std::vector<BYTE>> readFile(const std::string& path) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  DWORD high = 0;
  const DWORD low = GetFileSize(file, &high);
  std::optional<std::vector<BYTE>> bytes;
  if (high == 0 && low <= kLargestClip) {
    std::vector<BYTE> data(low);
    DWORD got = 0;
    if (low == 0 || (ReadFile(file, data.data(), low, &got, nullptr) && got == low)) bytes = std::move(data);
  }
  CloseHandle(file);
  return bytes;
}

// The clip named by ACM_OPEN: an "AVI" resource of the instance (by number
// or name), else a file.
std::optional<Clip> loadClip(HINSTANCE instance, LPARAM lp, bool ansi) {
  const bool byNumber = IS_INTRESOURCE(lp);
  std::string name;
  if (!byNumber)
    name = ansi ? std::string(reinterpret_cast<const char*>(lp))
                : ansiFromWide(textIn(reinterpret_cast<const void*>(lp), false));
  HRSRC found = FindResourceA(instance, byNumber ? reinterpret_cast<LPCSTR>(lp) : name.c_str(), "AVI");
  if (found) {
    HGLOBAL loaded = LoadResource(instance, found);
    const auto* data = static_cast<const BYTE*>(LockResource(loaded));
    return data ? checkClip(data, SizeofResource(instance, found)) : std::nullopt;
  }
  if (byNumber) return std::nullopt;
  const auto bytes = readFile(name);
  return bytes ? checkClip(bytes->data(), bytes->size()) : std::nullopt;
}

UINT frameInterval(const Clip& c) { return std::max<UINT>(10, c.microsPerFrame / 1000); }

void stop(HWND hwnd, bool notify) {
  bool was = false;
  {
    AnimateLock lock(animateMutex);
    Animation& a = animations[hwnd];
    was = a.playing;
    a.playing = false;
  }
  KillTimer(hwnd, kFrameTimer);
  if (was && notify) commandNotify(hwnd, ACN_STOP);
}

LRESULT play(HWND hwnd, WPARAM wp, LPARAM lp) {
  UINT interval = 0;
  {
    AnimateLock lock(animateMutex);
    Animation& a = animations[hwnd];
    if (!a.clip) return FALSE;
    const UINT last = a.clip->frames - 1;
    const UINT from = LOWORD(lp);
    const UINT to = HIWORD(lp) == 0xFFFF ? last : HIWORD(lp);
    if (from > to || to > last) return FALSE;
    if (from == to) {
      // One frame: shown, not played.
      a.frame = from;
      a.playing = false;
      InvalidateRect(hwnd, nullptr, FALSE);
      return TRUE;
    }
    a.from = from;
    a.to = to;
    a.repeat = static_cast<UINT>(wp) == 0 ? 1 : static_cast<UINT>(wp);
    a.frame = from;
    a.started = GetTickCount();
    a.playing = true;
    interval = frameInterval(*a.clip);
  }
  SetTimer(hwnd, kFrameTimer, interval, nullptr);
  InvalidateRect(hwnd, nullptr, FALSE);
  commandNotify(hwnd, ACN_START);
  return TRUE;
}

// The frame that the time since the start has reached; the end of the last
// round stops the clip on its last frame.
void advance(HWND hwnd) {
  bool finished = false;
  {
    AnimateLock lock(animateMutex);
    Animation& a = animations[hwnd];
    if (!a.playing || !a.clip) return;
    const unsigned long long elapsed = GetTickCount() - a.started;
    const unsigned long long played = elapsed * 1000 / std::max<DWORD>(a.clip->microsPerFrame, 1);
    const unsigned long long span = a.to - a.from + 1ull;
    if (a.repeat != static_cast<UINT>(-1) && played >= span * a.repeat) {
      a.frame = a.to;
      finished = true;
    } else {
      a.frame = a.from + static_cast<UINT>(played % span);
    }
  }
  InvalidateRect(hwnd, nullptr, FALSE);
  if (finished) stop(hwnd, true);
}

LRESULT open(HWND hwnd, WPARAM wp, LPARAM lp, bool ansi) {
  stop(hwnd, true);
  if (!lp) {
    AnimateLock lock(animateMutex);
    animations[hwnd].clip.reset();
    return TRUE;
  }
  HINSTANCE instance =
      wp ? reinterpret_cast<HINSTANCE>(wp) : reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(hwnd, GWLP_HINSTANCE));
  const auto clip = loadClip(instance, lp, ansi);
  {
    AnimateLock lock(animateMutex);
    Animation& a = animations[hwnd];
    a.clip = clip;
    a.frame = 0;
  }
  if (!clip) return FALSE;
  const DWORD style = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
  if (!(style & ACS_CENTER)) {
    SetWindowPos(hwnd, nullptr, 0, 0, static_cast<int>(clip->width), static_cast<int>(clip->height),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  InvalidateRect(hwnd, nullptr, FALSE);
  if (style & ACS_AUTOPLAY) play(hwnd, static_cast<WPARAM>(-1), MAKELPARAM(0, 0xFFFF));
  return TRUE;
}

// An RLE8 frame as 8-bit rows (bottom-up, each padded to 4 bytes): runs,
// literal runs, line ends, deltas and the end; what would fall outside the
// frame is dropped.
std::vector<BYTE> decodeRle8(const std::vector<BYTE>& in, int width, int height) {
  const size_t stride = (static_cast<size_t>(width) + 3) & ~size_t{3};
  std::vector<BYTE> out(stride * static_cast<size_t>(height), 0);
  int x = 0, y = 0;
  auto put = [&](BYTE index) {
    if (x < width && y < height) out[static_cast<size_t>(y) * stride + static_cast<size_t>(x)] = index;
    ++x;
  };
  for (size_t i = 0; i + 1 < in.size() && y < height;) {
    const BYTE count = in[i], value = in[i + 1];
    i += 2;
    if (count > 0) {
      for (int k = 0; k < count; ++k) put(value);
    } else if (value == 0) {
      x = 0, ++y;
    } else if (value == 1) {
      break;
    } else if (value == 2) {
      if (i + 1 >= in.size()) break;
      x += in[i], y += in[i + 1];
      i += 2;
    } else {
      for (int k = 0; k < value && i < in.size(); ++k) put(in[i++]);
      if (value & 1) ++i;  // literal runs end on a word
    }
  }
  return out;
}

// The current frame at the top left, or centred with ACS_CENTER, on the
// parent's WM_CTLCOLORSTATIC background.
void paintFrame(HWND hwnd, HDC dc, const RECT& r) {
  FillRect(dc, &r, controlColours(hwnd, dc, WM_CTLCOLORSTATIC));
  // The header with up to 256 palette entries, as a BITMAPINFO, and the
  // current frame's data.
  std::vector<BYTE> info(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD), 0);
  std::vector<BYTE> bits;
  {
    AnimateLock lock(animateMutex);
    const Animation& a = animations[hwnd];
    if (!a.clip || a.frame >= a.clip->images.size() || a.clip->format.size() < sizeof(BITMAPINFOHEADER)) return;
    const auto& format = a.clip->format;
    std::copy(format.begin(), format.begin() + static_cast<std::ptrdiff_t>(std::min(info.size(), format.size())),
              info.begin());
    bits = a.clip->images[a.frame];
  }
  auto* header = reinterpret_cast<BITMAPINFOHEADER*>(info.data());
  const int width = header->biWidth, height = std::abs(header->biHeight);
  if (width <= 0 || height <= 0 || width > 4096 || height > 4096) return;
  if (header->biCompression == BI_RLE8) {
    bits = decodeRle8(bits, width, height);
    header->biCompression = BI_RGB;
  }
  const size_t stride = ((static_cast<size_t>(width) * header->biBitCount + 31) / 32) * 4;
  if (bits.size() < stride * static_cast<size_t>(height)) bits.resize(stride * static_cast<size_t>(height), 0);
  header->biSizeImage = 0;
  int x = 0, y = 0;
  if (styleOf(hwnd) & ACS_CENTER) {
    x = (r.right - width) / 2;
    y = (r.bottom - height) / 2;
  }
  SetDIBitsToDevice(dc, x, y, static_cast<DWORD>(width), static_cast<DWORD>(height), 0, 0, 0,
                    static_cast<UINT>(height), bits.data(), reinterpret_cast<BITMAPINFO*>(info.data()),
                    DIB_RGB_COLORS);
}

LRESULT CALLBACK animateProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_PAINT:
      paintControl(hwnd, [hwnd](HDC dc, const RECT& r) { paintFrame(hwnd, dc, r); });
      return 0;
    case ACM_OPENA:
    case ACM_OPENW:
      return open(hwnd, wp, lp, msg == ACM_OPENA);
    case ACM_PLAY:
      return play(hwnd, wp, lp);
    case ACM_STOP:
      stop(hwnd, true);
      return TRUE;
    case ACM_ISPLAYING: {
      AnimateLock lock(animateMutex);
      return animations[hwnd].playing ? TRUE : FALSE;
    }
    case WM_TIMER:
      if (wp == kFrameTimer) {
        advance(hwnd);
        return 0;
      }
      break;
    case WM_NCHITTEST:
      return HTTRANSPARENT;
    case WM_NCDESTROY: {
      AnimateLock lock(animateMutex);
      animations.erase(hwnd);
      break;
    }
    default:
      break;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace

WNDPROC animateProcedure() { return animateProc; }

}  // namespace zun::user
