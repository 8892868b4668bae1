// Sounds and help. A sound is read whole, checked as a RIFF/WAVE and, when
// the machine has a playback device and the ALSA player, handed to the
// player on its standard input. Everything asked for is recorded for the
// test API.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <optional>

#include "internal.h"

extern char** environ;

namespace zun::user {

namespace {

// Sounds larger than this are refused rather than read into memory.
constexpr DWORD kLargestSound = 64u << 20;
constexpr const char* kSchemeKey = "AppEvents\\Schemes\\Apps\\.Default\\";

std::mutex recordMutex;
std::string record;

void recordLine(const std::string& line) {
  std::lock_guard<std::mutex> lock(recordMutex);
  record += line;
  record += '\n';
}

DWORD readLE32(const BYTE* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<DWORD>(p[3]) << 24; }
WORD readLE16(const BYTE* p) { return static_cast<WORD>(p[0] | p[1] << 8); }

// A RIFF/WAVE with a format chunk that describes samples and a data chunk,
// every chunk inside the bytes.
bool isWave(const BYTE* data, size_t size) {
  if (size < 12 || memcmp(data, "RIFF", 4) != 0 || memcmp(data + 8, "WAVE", 4) != 0) return false;
  const size_t riffEnd = std::min<size_t>(size, static_cast<size_t>(readLE32(data + 4)) + 8);
  bool format = false;
  bool samples = false;
  size_t at = 12;
  while (at + 8 <= riffEnd) {
    const DWORD length = readLE32(data + at + 4);
    const BYTE* body = data + at + 8;
    if (length > riffEnd - at - 8) return false;
    if (memcmp(data + at, "fmt ", 4) == 0) {
      if (length < 16) return false;
      const WORD channels = readLE16(body + 2);
      const DWORD rate = readLE32(body + 4);
      const WORD blockAlign = readLE16(body + 12);
      format = channels != 0 && rate != 0 && blockAlign != 0;
      if (!format) return false;
    } else if (memcmp(data + at, "data", 4) == 0) {
      samples = format;
    }
    at += 8 + static_cast<size_t>(length) + (length & 1);
  }
  return format && samples;
}

std::optional<std::vector<BYTE>> readSoundFile(LPCSTR path) {
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  DWORD high = 0;
  const DWORD low = GetFileSize(file, &high);
  std::optional<std::vector<BYTE>> bytes;
  if (high == 0 && low <= kLargestSound) {
    std::vector<BYTE> data(low);
    DWORD got = 0;
    if (low == 0 || (ReadFile(file, data.data(), low, &got, nullptr) && got == low)) bytes = std::move(data);
  }
  CloseHandle(file);
  return bytes;
}

// The file of a sound-scheme alias ("SystemAsterisk", "MailBeep" ...).
std::optional<std::string> aliasFile(LPCSTR alias) {
  const std::string key = std::string(kSchemeKey) + alias + "\\.Current";
  HKEY k = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return std::nullopt;
  char value[MAX_PATH] = {};
  DWORD size = sizeof value - 1;
  DWORD type = 0;
  const LONG rc = RegQueryValueExA(k, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(k);
  if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ) || value[0] == 0) return std::nullopt;
  return std::string(value);
}

std::optional<std::string> foundAlongSearchPath(LPCSTR name) {
  char found[MAX_PATH];
  const DWORD n = SearchPathA(nullptr, name, nullptr, sizeof found, found, nullptr);
  if (n == 0 || n >= sizeof found) return std::nullopt;
  return std::string(found);
}

bool hasPlaybackDevice() {
  DIR* dir = opendir("/dev/snd");
  if (!dir) return false;
  bool playback = false;
  while (dirent* e = readdir(dir)) {
    const size_t n = strlen(e->d_name);
    if (strncmp(e->d_name, "pcmC", 4) == 0 && n > 0 && e->d_name[n - 1] == 'p') playback = true;
  }
  closedir(dir);
  return playback;
}

// Hands the sound to the ALSA player; waits for it unless asked not to.
// Without a device or the player the sound is only checked.
void playThroughDevice(const std::vector<BYTE>& sound, bool wait) {
  if (!hasPlaybackDevice()) return;
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[0], STDIN_FILENO);
  char arg0[] = "aplay";
  char arg1[] = "-q";
  char arg2[] = "-";
  char* argv[] = {arg0, arg1, arg2, nullptr};
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, "aplay", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[0]);
  if (rc == 0) {
    // A player that stops reading early must not end this process.
    struct sigaction ignore = {}, previous = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &previous);
    size_t done = 0;
    while (done < sound.size()) {
      const ssize_t n = write(pipeFds[1], sound.data() + done, sound.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    sigaction(SIGPIPE, &previous, nullptr);
  }
  close(pipeFds[1]);
  if (rc == 0) {
    int status = 0;
    if (wait) waitpid(pid, &status, 0);
    // An unwaited player is left to finish; its exit is not this call's business.
  }
}

BOOL playSound(LPCSTR name, DWORD flags) {
  if (name == nullptr) return TRUE;  // stops the current sound: there is none that outlives its call
  // Predefined sounds by number are not carried.
  if ((flags & SND_ALIAS_ID) == SND_ALIAS_ID) return FALSE;
  std::optional<std::vector<BYTE>> sound;
  std::string what;
  if (flags & SND_MEMORY) {
    const BYTE* data = reinterpret_cast<const BYTE*>(name);
    // A memory sound's length is its RIFF length plus the header.
    if (memcmp(data, "RIFF", 4) != 0) return FALSE;
    const size_t size = static_cast<size_t>(readLE32(data + 4)) + 8;
    if (size > kLargestSound) return FALSE;
    sound.emplace(data, data + size);
    what = "memory " + std::to_string(size);
  } else {
    std::optional<std::string> path;
    if (!(flags & SND_FILENAME)) {
      if (auto file = aliasFile(name)) path = foundAlongSearchPath(file->c_str());
    }
    if (!path && !((flags & SND_ALIAS) == SND_ALIAS && !(flags & SND_FILENAME))) path = foundAlongSearchPath(name);
    if (!path) return FALSE;
    sound = readSoundFile(path->c_str());
    what = *path;
  }
  if (!sound || !isWave(sound->data(), sound->size())) return FALSE;
  recordLine("sound " + what);
  playThroughDevice(*sound, !(flags & SND_ASYNC));
  return TRUE;
}

}  // namespace

}  // namespace zun::user

using namespace zun::user;

W32API BOOL WINAPI sndPlaySoundA(LPCSTR lpszSound, UINT fuSound) {
  return playSound(lpszSound, fuSound & (SND_ASYNC | SND_NODEFAULT | SND_MEMORY | SND_LOOP | SND_NOSTOP));
}

W32API BOOL WINAPI PlaySoundA(LPCSTR pszSound, HMODULE, DWORD fdwSound) {
  // Sounds in module resources are not carried by this layer's modules.
  if ((fdwSound & SND_RESOURCE) == SND_RESOURCE) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return FALSE;
  }
  if (fdwSound & SND_PURGE) return TRUE;
  return playSound(pszSound, fdwSound);
}

W32API BOOL WINAPI MessageBeep(UINT uType) {
  recordLine("message-beep " + std::to_string(static_cast<int>(uType)));
  return TRUE;
}

W32API BOOL WINAPI Beep(DWORD dwFreq, DWORD dwDuration) {
  // Windows accepts 37 to 32,767 hertz.
  if (dwFreq < 37 || dwFreq > 32767) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  recordLine("beep " + std::to_string(dwFreq) + " " + std::to_string(dwDuration));
  return TRUE;
}

W32API BOOL WINAPI WinHelpA(HWND hWndMain, LPCSTR lpszHelp, UINT uCommand, ULONG_PTR dwData) {
  if (uCommand != HELP_QUIT && (lpszHelp == nullptr || lpszHelp[0] == 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (hWndMain != nullptr && !IsWindow(hWndMain)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  std::string data;
  if (uCommand == HELP_KEY || uCommand == HELP_PARTIALKEY || uCommand == HELP_COMMAND) {
    data = dwData ? reinterpret_cast<const char*>(dwData) : "";
  } else {
    data = std::to_string(dwData);
  }
  recordLine("help " + std::string(lpszHelp ? lpszHelp : "") + " " + std::to_string(uCommand) + " " + data);
  return TRUE;
}

W32API DWORD ZunTestTakeSoundRecord(LPSTR buffer, DWORD size) {
  std::lock_guard<std::mutex> lock(recordMutex);
  const DWORD length = static_cast<DWORD>(record.size());
  if (buffer && size > 0) {
    const DWORD n = std::min<DWORD>(length, size - 1);
    memcpy(buffer, record.data(), n);
    buffer[n] = 0;
  }
  record.clear();
  return length;
}
