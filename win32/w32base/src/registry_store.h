// The registry store: one REGEDIT4 text file per root key under
// $ZUN_HOME/registry/, kept in memory as a tree and written back atomically
// under a lock that every process of the same home shares.
// docs/registry-store.md describes the file.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "internal.h"

namespace zun::reg {

enum class Root { ClassesRoot, CurrentUser, LocalMachine, Users, CurrentConfig };
constexpr int kRootCount = 5;

// "HKEY_LOCAL_MACHINE" and so on: the name of the root in key paths and of its file.
const char* rootName(Root root);

struct Value {
  std::string name;  // CP932, case as created; empty for the default value
  DWORD type = 0;
  std::string data;  // the bytes exactly as set
};

struct Key {
  std::string name;                           // CP932, case as created
  std::vector<Value> values;                  // in the order they were created
  std::vector<std::unique_ptr<Key>> subkeys;  // sorted by folded name
  std::vector<std::string> keptLines;         // lines of its section that could not be read, verbatim
  long long lastWriteMs = 0;

  Key* findSubkey(std::string_view name) const;
  Value* findValue(std::string_view name);
  // The subkey named name, created (in sorted place) when missing.
  Key& subkeyOrNew(std::string_view name, long long nowMs, bool& created);
  bool removeSubkey(std::string_view name);
  void setValue(std::string_view name, DWORD type, std::string data);
  bool removeValue(std::string_view name);
};

// Names compare as Windows compares registry names: ASCII, full-width Latin,
// Greek and Cyrillic letters without case; the rest of a double-byte
// character is never folded.
std::string foldName(std::string_view cp932);
bool sameName(std::string_view a, std::string_view b);
// True when byte starts a double-byte character of code page 932.
bool isLeadByte(unsigned char byte);
// The components of a subkey path, split at backslashes that are not the
// second byte of a double-byte character; empty components are dropped.
std::vector<std::string> splitKeyPath(std::string_view cp932);
// True when the name can be a key name in the store: no control characters,
// and it converts to UTF-8 and back unchanged.
bool storableKeyName(std::string_view cp932);

// The text of a hive file, and its reading. Lines that cannot be read are
// kept verbatim where they stood and described in problems.
struct Hive {
  Key root;
  std::vector<std::string> preface;                   // unread lines before the first section
  std::vector<std::vector<std::string>> strayBlocks;  // an unread section line and the lines under it
};
std::string serializeHive(Root root, const Hive& hive);
Hive parseHive(Root root, std::string_view text, long long fileTimeMs, std::vector<std::string>& problems);

// How a call finds out whether the tree it holds is still the root's:
// Counter, by the root's change counter alone (every writer of the home
// bumps it; no system call); File, by the file's identity too, which also
// sees a file written by something other than the store; Write, under the
// cross-process lock, by the file, and written back after the change.
enum class Check { Counter, File, Write };

// Runs fn on the current tree of root. For a write, the tree is re-read
// under the cross-process lock when another process changed the file, and
// written back when fn reports a change; a failed write leaves the file as
// it was and the change is dropped. Returns fn's result, or the error of
// loading or saving.
using TreeFunction = std::function<LONG(Key& root, bool& changed)>;
LONG withTree(Root root, Check check, const TreeFunction& fn);

// A number that moves on whenever the tree of root may have changed (a
// write of any process, a re-read of the file); checked like a read, by the
// counter alone.
std::uint64_t changeStamp(Root root);

}  // namespace zun::reg
