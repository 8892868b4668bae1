// Internals of the front end shared by its exports: movable memory, the
// live descriptors with the lock that serialises the calls on each, the
// front end's own resources, and the bindings onto a descriptor's state.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core_binding.h"
#include "core_user_tables.h"
#include "joq.h"
#include "w32base/w32base.h"

namespace joqfe {

// Movable global memory, kept locked while a table lives in it.
class GlobalMemory : public joqcore::Memory {
 public:
  void* allocate(std::size_t bytes) override;
  void release(void* block) override;
};
GlobalMemory& memory();

// A zeroed movable block and its locked address.
struct Block {
  HGLOBAL handle = nullptr;
  void* address = nullptr;
};
Block allocateBlock(std::size_t bytes);
void releaseBlock(HGLOBAL handle);

// The lock of a live descriptor, held for the length of an entry; null
// state when the handle is not a live descriptor.
class LiveDescriptor {
 public:
  explicit LiveDescriptor(joqdesc cd);
  ~LiveDescriptor();
  LiveDescriptor(const LiveDescriptor&) = delete;
  LiveDescriptor& operator=(const LiveDescriptor&) = delete;
  joqstate* state() const { return state_; }
  // Ends the descriptor: later entries given the handle answer -1.
  void retire();

 private:
  HGLOBAL handle_;
  std::shared_ptr<std::mutex> mutex_;
  std::unique_lock<std::mutex> lock_;
  joqstate* state_ = nullptr;
};
// Makes a newly opened descriptor live.
void registerDescriptor(HGLOBAL handle);

// The front end's module and its resources.
HMODULE ownModule();
HGLOBAL loadTable(const char* name);

// Puts a binding's routine, tables and target bytes into the state; false
// when the table library does not export the routine.
bool applyBinding(joqstate* state, const joqcore::Binding& binding);

// Binds the pair from the DLL block's family (setcd, setcdext).
LONG bindDescriptor(joqstate* state, BYTE to, BYTE from, joqdllblock* dll, joqcore::BindKind kind);

// Reads one string value under HKEY_LOCAL_MACHINE (joqcore::ValueReader).
std::optional<std::string> readMachineValue(const char* key, const char* value);

// The whole content of a file, at most limit bytes; false when it cannot be
// opened.
bool readWholeFile(const std::string& path, std::size_t limit, std::string* data, DWORD share);

// Releases the tables the front end built into an extension block.
void releaseExtensionTables(joqext* ext);

// A routine found by GetProcAddress.
inline joqroutine routineOf(FARPROC proc) { return reinterpret_cast<joqroutine>(reinterpret_cast<void (*)()>(proc)); }

}  // namespace joqfe

// Exports that other entries of the front end call.
extern "C" {
LONG setext(joqstate* st);
LONG joqatst(joqstate* st, LONG* vud, LONG* jis);
}
