// The HED records: the process environment, the country, the system
// version, the loaded modules, the version blocks of the system's modules
// and the trace of API calls.
#include <cstring>
#include <vector>

#include "log_internal.h"

namespace mplg {
namespace {

// Module kinds whose files carry the versions of the running system.
constexpr int kVersionKinds[] = {0,  2,  4,  5,  6,  7,  8,  9,  10, 11, 12, 37, 38, 36, 13, 14,
                                 15, 16, 17, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 34, 35};

// The version-block values and the tab runs that align them.
constexpr struct {
  // Serves both as the key in the version query and as the label in the record, so its spelling
  // must match the version resource.
  const char* name;
  const char* tabs;
} kVersionValues[] = {
    {"Comments", "\t\t\t"},       {"CompanyName", "\t\t"},    {"FileDescription", "\t"},
    {"FileVersion", "\t\t"},      {"InternalName", "\t\t"},   {"LegalCopyright", "\t\t"},
    {"OriginalFilename", "\t"},   {"ProductName", "\t\t"},    {"ProductVersion", "\t\t"},
};

// Builds one query per value from the language and code page: 0x0411 and 0x04B0 ask for
// "\StringFileInfo\041104b0\CompanyName". A missing or empty value still gets its line, so each
// block has the same nine lines.
std::string versionValues(const void* block, WORD language, WORD codePage, DWORD* error) {
  std::string text;
  for (const auto& value : kVersionValues) {
    const std::string query = format("\\StringFileInfo\\%04x%04x\\%s", language, codePage, value.name);
    LPVOID found = nullptr;
    UINT length = 0;
    if (ExApi_VerQueryValue(block, query.c_str(), &found, &length, error) && found && length &&
        *static_cast<const char*>(found)) {
      // The value found lies inside the version block, so the block must stay locked until the
      // text has been copied here.
      text += format("%s%s\"%s\"\n", value.name, value.tabs, static_cast<const char*>(found));
    } else {
      text += format("%s%sCan't Collecting\n", value.name, value.tabs);
    }
  }
  return text;
}

// Making the log folder is also what gives the HED file its name, so every header record starts
// here. A failure is saved in the context for MpLog_LogErrGet.
bool startHeaderRecord(LOGTBL* log) {
  DWORD error = 0;
  if (makeLogFolder(log, &error)) return true;
  MpLog_LogErrSet(log, error);
  return false;
}

void writeEnvironment(RecordFile& file) {
  file.write(ja(1));
  LPCH block = ExMpEnvGetStr();
  if (!block || !*block) {
    file.write(ja(2));
  } else {
    // The block is a run of zero-terminated strings closed by an empty one. "A=1", "B=2" and an
    // empty string give two lines; the + 1 steps over each terminator.
    for (const char* entry = block; *entry; entry += std::strlen(entry) + 1) file.write(format("%s\n", entry));
  }
  file.write(ja(3));
  file.write(ja(ExMpEnvGetLand() == 0 ? 4 : 5));
  file.write(ja(6));
  DWORD major = 0, minor = 0, build = 0, error = 0;
  ExMpEnvPlatform(&major, &minor, &build, &error);
  file.write(format("MajorVersion=%d,MinorVersion=%d,BuildNumber=%d\n", static_cast<int>(major),
                    static_cast<int>(minor), static_cast<int>(build)));
  // An empty block was still handed out and is given back too; only null is skipped.
  if (block) ExMpEnvFreeStr(block);
}

using EnumModulesEntry = BOOL(WINAPI*)(HANDLE, HMODULE*, DWORD, LPDWORD);
using ModuleInformationEntry = BOOL(WINAPI*)(HANDLE, HMODULE, LPMODULEINFO, DWORD);

// The modules of the process on the NT family, through PSAPI.
void writeModuleList(RecordFile& file, HANDLE process) {
  DWORD error = 0;
  // Loaded at run time, so the library itself starts without PSAPI. If it can't be loaded, the
  // list is left out without an error.
  HMODULE psapi = ExMpModLoad("PSAPI.DLL", &error);
  if (!psapi) return;
  auto enumModules =
      reinterpret_cast<EnumModulesEntry>(reinterpret_cast<void*>(ExMpModGetAddress(psapi, "EnumProcessModules", &error)));
  auto information = reinterpret_cast<ModuleInformationEntry>(
      reinterpret_cast<void*>(ExMpModGetAddress(psapi, "GetModuleInformation", &error)));
  DWORD needed = 0;
  // The first call passes no buffer and only asks for the size. needed counts bytes, not modules:
  // 40 bytes are 5 handles of 8 bytes.
  if (enumModules && information && enumModules(process, nullptr, 0, &needed) && needed) {
    std::vector<HMODULE> modules(needed / sizeof(HMODULE));
    if (enumModules(process, modules.data(), needed, &needed)) {
      // Modules can come and go between the two calls. If needed shrank, the unused handles are
      // cut off; if it grew, the count stays at what the buffer could hold.
      modules.resize(std::min<size_t>(modules.size(), needed / sizeof(HMODULE)));
      file.write("Modlue Name\tDll Load Address\tModuleSize\tEntryPoint\n");
      for (HMODULE module : modules) {
        char path[LOG_PATH_SIZE] = {};
        MODULEINFO info{};
        ExApi_GetModuleFileName(module, path, sizeof path, &error);
        // A module whose details can't be read is left out, and the list goes on with the next
        // one.
        if (!information(process, module, &info, sizeof info)) continue;
        file.write(format("%s\t%s\t0x%08X\t%s\n", path, address(info.lpBaseOfDll).c_str(), info.SizeOfImage,
                          address(info.EntryPoint).c_str()));
      }
    }
  }
  // Comes last because both entry points lie in this module and can't be called once it is
  // unloaded.
  ExMpModUnload(psapi);
}

}  // namespace

// The version block of one file, in one write; nothing for no name.
void writeVersionBlock(RecordFile& file, const char* fileName) {
  if (!fileName || !*fileName) return;
  std::string text = format("\n[File Version : %s]\n", fileName);
  DWORD error = 0, handle = 0;
  const DWORD size = ExApi_GetFileVersionInfoSize(fileName, &handle, &error);
  // Size 0 means that the file was not found or carries no version block, and the record says so
  // instead of leaving the file out.
  if (size == 0) {
    file.write(text + "Not Install or Can't Collecting\n");
    return;
  }
  HGLOBAL memory = ExMpMemAlloc(size, &error);
  void* block = memory ? ExMpMemLock(memory, &error) : nullptr;
  LPVOID translation = nullptr;
  UINT length = 0;
  // The order matters, as each test relies on the one before it: memory, then the block read into
  // it, then the translation inside that block. At least 4 bytes are needed for the language and
  // code page words read below.
  if (!block || !ExApi_GetFileVersionInfo(fileName, handle, size, block, &error) ||
      !ExApi_VerQueryValue(block, "\\VarFileInfo\\Translation", &translation, &length, &error) || length < 4) {
    text += "Can't Collecting\n";
  } else {
    // Only the first language and code page pair is used, even when the file lists several.
    const auto* pair = static_cast<const WORD*>(translation);
    text += versionValues(block, pair[0], pair[1], &error);
  }
  // The translation pointer leads into this memory, so it is released only after the values have
  // been copied to text. Either step above may have failed, hence the two separate tests.
  if (block) ExMpMemUnlock(memory);
  if (memory) ExMpMemFree(memory);
  file.write(text);
}

}  // namespace mplg

using namespace mplg;

ZUN_EXPORT int MpLog_Environment(LOGTBL* log) {
  if (!startHeaderRecord(log)) return 0;
  {
    // The inner scope ends this RecordFile before the second one is opened. Both would otherwise
    // share the one handle slot that the context has for the HED kind.
    RecordFile file(log, LOG_KIND_HED);
    if (!openedOrKept(log, file)) return 0;
    writeEnvironment(file);
  }
  RecordFile file(log, LOG_KIND_HED);
  if (!openedOrKept(log, file)) return 0;
  file.write(ja(7));
  DWORD error = 0;
  // This is the pseudo handle of the process: it needs no closing and does not tell processes
  // apart, which the process id below does.
  const HANDLE process = ExApi_GetCurrentProcess(&error);
  file.write(format("CurrentProcess\t0x%x\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(process))) +
             format("CurrentProcessId\t0x%x\n", ExApi_GetCurrentProcessId(&error)) +
             format("CurrentThread\t0x%x\n",
                    static_cast<unsigned>(reinterpret_cast<uintptr_t>(ExApi_GetCurrentThread(&error)))) +
             format("CurrentThreadId\t0x%x\n", ExApi_GetCurrentThreadId(&error)));
  // The toolhelp calls of Windows 95, 98 and Me are not in this system's
  // kernel: on those levels the list stays empty, as when an entry is missing.
  DWORD major = 0, minor = 0, build = 0;
  const int level = ExMpEnvPlatform(&major, &minor, &build, &error);
  if (level >= EXMP_PLATFORM_NT4_SP1_3 && level <= EXMP_PLATFORM_XP) writeModuleList(file, process);
  return 1;
}

ZUN_EXPORT int MpLog_DllVersion(LOGTBL* log) {
  if (!startHeaderRecord(log)) return 0;
  RecordFile file(log, LOG_KIND_HED);
  if (!openedOrKept(log, file)) return 0;
  file.write(ja(8));
  // The order of kVersionKinds is the order of the blocks in the file. Kinds without a name add
  // nothing.
  for (int kind : kVersionKinds) writeVersionBlock(file, ExMpModGetName(log->moduleContext, kind));
  return 1;
}

ZUN_EXPORT int MpLog_LibInfo(LOGTBL* log, LPCSTR apiName) {
  if (!startHeaderRecord(log)) return 0;
  RecordFile file(log, LOG_KIND_HED);
  if (!openedOrKept(log, file)) return 0;
  // The comparison is exact, including case. That call gets an extra text in front of its line.
  if (apiName && std::strcmp(apiName, "DolpOpen") == 0) file.write(ja(9));
  SYSTEMTIME now{};
  DWORD error = 0;
  ExApi_GetLocalTime(&now, &error);
  // A null name leaves the first column empty. The thread id at the end tells apart the calls of
  // threads that write to the same file.
  file.write(format("%s\t%d/%02d/%02d\t%02d:%02d:%02d\t,0x%08x\n", apiName ? apiName : "", now.wYear, now.wMonth,
                    now.wDay, now.wHour, now.wMinute, now.wSecond, ExApi_GetCurrentThreadId(&error)));
  return 1;
}
