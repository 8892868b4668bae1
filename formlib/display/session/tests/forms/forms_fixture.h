// Display forms written by the fixture generator, a session with a form
// cache, and the counted reader and the failing heap of the form tests
// (fcrmain, MdwHeapAlloc and MdwHeapFree are wrapped at link time).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "form_cache.h"
#include "window_layer.h"

namespace forms_test {

// Reader calls, and the heap's allocation that is to fail (0 none).
struct Counters {
  int reads = 0;
  int allocations = 0;
  int failAt = 0;
  std::vector<void*> allocated;
  std::vector<void*> freed;
  // A session whose status message the reader's calls record.
  const WCT* watched = nullptr;
  int statusDuringRead = -1;
};
Counters& counters();

// A folder of generated forms for the whole test program.
std::string formFolder();

// Writes the display form of a JSON description as folder/name and
// returns its expected tables (the generator's .txt lines).
std::vector<std::string> writeForm(const std::string& name, const std::string& json);

// A session block with a form cache of count MEDTs whose forms are found
// in the form folder.
// The session keeps the window information's default options (NONRSVMN
// on: forms show no built-in menu of their own) and a menu pool of menus
// entries.
class CacheSession {
 public:
  explicit CacheSession(WORD count = 3, WORD menus = 4) : medts_(count), menus_(menus ? menus : 1) {
    std::memset(&wct_, 0, sizeof wct_);
    MdfPoolInit(&wct_.formPool, medts_.data(), count, sizeof(MEDT), "MEDT");
    if (menus) MdfPoolInit(&wct_.menuPool, menus_.data(), menus, sizeof(MdMenuEntry), "RMCT");
    wct_.sessionOptions = 0x00001000;
    folder_ = formFolder();
    wct_.formDirectory = folder_.data();
  }
  ~CacheSession() {
    MdfFreeAllForms(&wct_);
    for (MdListLinks* l = wct_.menuPool.busyList.first; l; l = l->next)
      MdwDestroyMenus(&reinterpret_cast<MdMenuEntry*>(l)->record);
    if (wct_.drawing.menuLibrary) FreeLibrary(wct_.drawing.menuLibrary);
  }
  WCT* get() { return &wct_; }
  WORD freeCount() const { return wct_.formPool.freeCount; }

 private:
  WCT wct_;
  std::vector<MEDT> medts_;
  std::vector<MdMenuEntry> menus_;
  std::string folder_;
};

inline int listLength(const MdListHead& list) {
  int n = 0;
  for (MdListLinks* l = list.first; l; l = l->next) ++n;
  return n;
}

}  // namespace forms_test
