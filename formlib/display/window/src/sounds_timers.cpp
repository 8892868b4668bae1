// Warning sounds by kind (a wave file, or a tone when it cannot be played),
// the timers of the engine's windows and the session window's title.
#include <cstring>

#include "window_layer.h"

namespace {

struct Sound {
  BYTE kind;
  const char* file;
  DWORD frequency;  // 0: the simple beep instead of a tone
  DWORD milliseconds;
};
constexpr Sound kSounds[] = {
    {0, "J9MRVOID.WAV", 0, 0},      {1, "J9MRALAM.WAV", 784, 150},  {38, "J9MRLGHI.WAV", 976, 150},
    {42, "J9MRLGMD.WAV", 784, 150}, {50, "J9MRLGLO.WAV", 592, 150}, {70, "J9MRSTHI.WAV", 976, 70},
    {74, "J9MRSTMD.WAV", 784, 70},  {82, "J9MRSTLO.WAV", 592, 70},
};

const Sound* soundOf(BYTE kind) {
  for (const Sound& s : kSounds)
    if (s.kind == kind) return &s;
  return nullptr;
}

// 1 when the window is one of the engine's classes (its word 0 is a block).
bool engineWindow(HWND window) {
  char name[MD_CLASS_NAME_CHARS + 3] = {};
  if (!GetClassNameA(window, name, sizeof name)) return false;
  const MdwEngine& engine = MdwState();
  for (int i = 0; i < 4; ++i) {
    // The wide class's name is the ANSI one with a "W".
    const size_t n = std::strlen(engine.classNames[i]);
    if (std::strncmp(name, engine.classNames[i], n) == 0 && (name[n] == 0 || (name[n] == 'W' && name[n + 1] == 0)))
      return true;
  }
  return false;
}

}  // namespace

LONG MdwSound(WCT* session, BYTE a, BYTE b, BYTE c) {
  if (session->stateFlags & MD_WCT_SOUND_OFF) return 0;
  const BYTE kind = static_cast<BYTE>(a | b | c);
  // NOTBZR Y switches the void sound (kind 0) off.
  if (kind == 0 && session->windowInfo && MdfSwitchOn(session->windowInfo, MD_SW_NOTBZR)) return 0;
  const Sound* sound = soundOf(kind);
  if (!sound) return 0;
  if (sndPlaySoundA(sound->file, SND_NODEFAULT)) return 0;
  if (c == 0 || sound->frequency == 0) {
    MessageBeep(MB_SIMPLEBEEP);
    return 0;
  }
  if (!Beep(sound->frequency, sound->milliseconds)) MessageBeep(MB_SIMPLEBEEP);
  return 0;
}

LONG MdwSetTimer(const HWND* holder, UINT interval, UINT identifier) {
  HWND window = holder ? *holder : nullptr;
  if (!window || !engineWindow(window)) return -1;
  const auto* block = reinterpret_cast<const MdListLinks*>(GetWindowLongPtrA(window, 0));
  if (!block) return -1;
  const UINT_PTR id = identifier & 0xFFFF;
  const UINT ms = interval & 0xFFFF;
  switch (block->tag[0]) {
    case 'P':
    case 'S':
      return SetTimer(window, id, ms, nullptr) ? 0 : -1;
    case 'W':
      return SetTimer(window, id, ms, MdwFrameTimerProc) ? 0 : -1;
    default:
      return -1;
  }
}

LONG MdwSetTitle(WCT* session, const char* text) {
  SetWindowTextA(session->frameWindow, text);
  return 0;
}

LONG MdwKillTimer(HWND window, UINT_PTR identifier) {
  KillTimer(window, identifier);
  return 0;
}
