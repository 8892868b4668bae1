// The library as a module of the system: loaded by its name, its classes
// and functions found under their mangled names, nothing else.
#include <gtest/gtest.h>

#include "q9tvttem/q9tvttem.h"
#include "w32base/w32base.h"

namespace {

TEST(FontEmbedModule, LoadsByNameWithItsExports) {
  HMODULE module = LoadLibraryA("Q9TVTTEM.DLL");
  ASSERT_NE(module, nullptr);
  for (const char* name : {"_ZN13CTTAnalyzeMng8OpenFileEPKc", "_ZN13CTTAnalyzeMng13CreateTtfFileEPKciS1_i",
                           "_Z13checkFontFilePKciiS0_i", "_ZN13CTTAnalyzeMng9IsTTCFileEPKc", "_Z12EmbLogErrLv1iiiPKc",
                           "_Z17TtemUnicodeToSjisDs", "_ZN8CRegFont16RegisterFontInfoEPKcS1_",
                           "_ZN8CRegFont14DeleteFontInfoEv", "_ZNK8CRegFont16GetPrtInfoStringB5cxx11Ev"}) {
    SCOPED_TRACE(name);
    EXPECT_NE(reinterpret_cast<void*>(GetProcAddress(module, name)), nullptr);
  }
  EXPECT_EQ(GetProcAddress(module, "_ZN13CTTAnalyzeMng9writeFontEPKciS1_i"), nullptr);  // private
  EXPECT_EQ(GetProcAddress(module, "_ZN8CRegFont20readSystemFontFolderEv"), nullptr);   // private
  EXPECT_TRUE(FreeLibrary(module));
}

}  // namespace
