// Process status calls over the layer's module table: each module's base
// address and image size come from its ELF load segments, its entry point
// is its attach entry.
#include <link.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "module_internal.h"
#include "w32base/w32base.h"

namespace zun {
namespace {

// Accepts the pseudo handle at once; a real handle is compared by process id, so another handle to
// this process counts too. The module table describes this process alone, hence both calls below
// refuse other processes.
bool isOwnProcess(HANDLE process) {
  if (process == GetCurrentProcess()) return true;
  return GetProcessId(process) == GetCurrentProcessId();
}

// The span from the lowest to the highest load segment address, gaps between segments included.
struct LoadedImage {
  std::string path;  // empty for the program
  ULONG_PTR base = 0;
  ULONG_PTR size = 0;
};

// Every ELF object of the process with the span of its load segments.
std::vector<LoadedImage> loadedImages() {
  std::vector<LoadedImage> images;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        LoadedImage image;
        image.path = info->dlpi_name ? info->dlpi_name : "";
        // low starts at the largest value and high at 0, so an object without load segments fails
        // the test below and is left out. With a load address of 0x7000 and segments at 0 (0x1000
        // long) and 0x2000 (0x500 long), base is 0x7000 and size 0x2500.
        ULONG_PTR low = ~ULONG_PTR{0}, high = 0;
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          const ElfW(Phdr)& ph = info->dlpi_phdr[i];
          if (ph.p_type != PT_LOAD) continue;
          low = std::min<ULONG_PTR>(low, info->dlpi_addr + ph.p_vaddr);
          high = std::max<ULONG_PTR>(high, info->dlpi_addr + ph.p_vaddr + ph.p_memsz);
        }
        if (high > low) {
          image.base = low;
          image.size = high - low;
          static_cast<std::vector<LoadedImage>*>(data)->push_back(image);
        }
        // A value other than 0 would end dl_iterate_phdr at this object.
        return 0;
      },
      &images);
  return images;
}

// Resolves symbolic links so that two names of one file compare equal. A path that realpath cannot
// resolve comes back unchanged.
std::string canonical(const std::string& path) {
  char* real = realpath(path.c_str(), nullptr);
  if (!real) return path;
  std::string out = real;
  free(real);
  return out;
}

// The result points into images, which must outlive it. The loader gives the program an empty
// name, so /proc/self/exe stands in for it.
const LoadedImage* imageOf(const std::vector<LoadedImage>& images, const Module& m) {
  const std::string wanted = canonical(m.linuxPath);
  const std::string program = canonical("/proc/self/exe");
  for (const LoadedImage& image : images) {
    const std::string path = image.path.empty() ? program : canonical(image.path);
    if (path == wanted) return &image;
  }
  return nullptr;
}

}  // namespace
}  // namespace zun

using namespace zun;

W32API BOOL WINAPI EnumProcessModules(HANDLE hProcess, HMODULE* lphModule, DWORD cb, LPDWORD lpcbNeeded) {
  if (!isOwnProcess(hProcess)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // A null array with cb 0 is a valid way to ask for the size alone.
  if (!lpcbNeeded || (cb && !lphModule)) {
    SetLastError(ERROR_NOACCESS);
    return FALSE;
  }
  ModuleTable& t = moduleTable();
  std::lock_guard lock(t.mutex);
  std::vector<HMODULE> handles;
  for (const auto& m : t.modules) handles.push_back(reinterpret_cast<HMODULE>(m->handle));
  *lpcbNeeded = static_cast<DWORD>(handles.size() * sizeof(HMODULE));
  // As on Windows, a short buffer gets the first handles and the call succeeds.
  size_t fit = std::min<size_t>(handles.size(), cb / sizeof(HMODULE));
  // With 8-byte handles, three modules and cb 16 report 24 bytes needed and copy two handles.
  if (fit) std::memcpy(lphModule, handles.data(), fit * sizeof(HMODULE));
  return TRUE;
}

W32API BOOL WINAPI GetModuleInformation(HANDLE hProcess, HMODULE hModule, LPMODULEINFO lpmodinfo, DWORD cb) {
  if (!isOwnProcess(hProcess)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (!lpmodinfo || cb < sizeof(MODULEINFO)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  ModuleTable& t = moduleTable();
  // Held to the end, because m points into the table.
  std::lock_guard lock(t.mutex);
  Module* m = findModule(hModule);
  if (!m) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  const std::vector<LoadedImage> images = loadedImages();
  const LoadedImage* image = imageOf(images, *m);
  if (!image) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  lpmodinfo->lpBaseOfDll = reinterpret_cast<LPVOID>(image->base);
  lpmodinfo->SizeOfImage = static_cast<DWORD>(image->size);
  lpmodinfo->EntryPoint = nullptr;
  // entry is the address of a pointer, so both levels are tested before the read; a module without
  // one reports a null entry point.
  if (m->descriptor && m->descriptor->entry && *m->descriptor->entry) {
    lpmodinfo->EntryPoint = reinterpret_cast<LPVOID>(*m->descriptor->entry);
  }
  return TRUE;
}
