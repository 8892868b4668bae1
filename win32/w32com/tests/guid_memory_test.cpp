// GUID texts, the task allocator and the module names of the library.
#include <dlfcn.h>

#include "com_support.h"

using namespace com_test;

namespace {

// Checks the library's GUID conversions against Python's uuid module, its task allocator against
// the shell's, and its module names against a single handle. The GUID table feeds one Python run
// and one loop over the library's functions, and the two outputs are compared as whole texts, so
// both must go through the table in the same order. The other tests share no state with it and
// give back the references and blocks they take.
struct GuidCase {
  GUID guid;
  const char* pythonForm;  // what uuid.UUID(...) is given
};

// The entries cover leading zeros, a first field with its top bit set, letters that must come out
// in upper case, and the all-zero GUID.
const GuidCase kGuids[] = {
    {IID_IDispatch, "00020400-0000-0000-c000-000000000046"},
    {IID_IConnectionPointContainer, "b196b284-bab4-101a-b69c-00aa00341d07"},
    {{0x5A04A6E1, 0xA8D6, 0x11D4, {0xB4, 0x19, 0x00, 0x90, 0x27, 0x08, 0xBC, 0x7B}},
     "5a04a6e1-a8d6-11d4-b419-00902708bc7b"},
    {{0xFFFFFFFF, 0xABCD, 0x0001, {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10}},
     "ffffffff-abcd-0001-fedc-ba9876543210"},
    {IID_NULL, "00000000-0000-0000-0000-000000000000"},
};

TEST(GuidText, EqualsPythonsUuidFormAndParsesBack) {
  // The script holds single quotes only, because it is placed between double quotes on the command
  // line below.
  std::string script = "import uuid\nfor t in [";
  for (const GuidCase& c : kGuids) script += std::string("'") + c.pythonForm + "',";
  script += "]: print('{' + str(uuid.UUID(t)).upper() + '}')\n";
  const std::string expected = commandOutput("python3 -c \"" + script + "\"");
  std::string ours;
  for (const GuidCase& c : kGuids) {
    // Each text ends in a newline to match Python's print, which lets the outputs be compared in
    // one piece.
    ours += guidText(c.guid) + "\n";
    LPOLESTR task = nullptr;
    ASSERT_EQ(StringFromCLSID(c.guid, &task), S_OK);
    EXPECT_EQ(std::u16string(task), wide(guidText(c.guid)));
    CLSID back;
    ASSERT_EQ(CLSIDFromString(task, &back), S_OK);
    EXPECT_TRUE(IsEqualGUID(back, c.guid));
    IID iid;
    ASSERT_EQ(IIDFromString(task, &iid), S_OK);
    EXPECT_TRUE(IsEqualGUID(iid, c.guid));
    // StringFromCLSID allocates its text with the task allocator, and the caller has to free it.
    CoTaskMemFree(task);
  }
  EXPECT_EQ(ours, expected);
}

TEST(GuidText, ParsesLowerCaseAndRefusesMalformedTexts) {
  CLSID g;
  ASSERT_EQ(CLSIDFromString(wide("{b196b284-bab4-101a-b69c-00aa00341d07}").c_str(), &g), S_OK);
  EXPECT_TRUE(IsEqualGUID(g, IID_IConnectionPointContainer));
  // In turn: a digit that is not hexadecimal, one digit too few, a missing dash with the length
  // made up by an extra digit, no closing brace, and a character after the brace.
  for (const char* bad : {"{B196B284-BAB4-101A-B69C-00AA00341D0G}", "{B196B284-BAB4-101A-B69C-00AA00341D0}",
                          "{B196B284BAB4-101A-B69C-00AA00341D07A}", "{B196B284-BAB4-101A-B69C-00AA00341D07",
                          "{B196B284-BAB4-101A-B69C-00AA00341D07}x"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(CLSIDFromString(wide(bad).c_str(), &g), CO_E_CLASSSTRING);
    EXPECT_EQ(IIDFromString(wide(bad).c_str(), &g), CO_E_IIDSTRING);
  }
  // Without braces the text is a ProgID, and none is registered under it.
  EXPECT_EQ(CLSIDFromString(wide("B196B284-BAB4-101A-B69C-00AA00341D07").c_str(), &g), CO_E_CLASSSTRING);
  EXPECT_EQ(IIDFromString(wide("B196B284-BAB4-101A-B69C-00AA00341D07").c_str(), &g), CO_E_IIDSTRING);
  // CHARS_IN_GUID counts the 38 characters and the terminating null, so a buffer one shorter
  // cannot hold the text and the function returns 0.
  OLECHAR shortBuffer[CHARS_IN_GUID - 1];
  EXPECT_EQ(StringFromGUID2(IID_IDispatch, shortBuffer, CHARS_IN_GUID - 1), 0);
}

TEST(TaskMemory, IsTheShellsAllocator) {
  IMalloc* com = nullptr;
  IMalloc* shell = nullptr;
  ASSERT_EQ(CoGetMalloc(MEMCTX_TASK, &com), S_OK);
  ASSERT_EQ(SHGetMalloc(&shell), S_OK);
  EXPECT_EQ(com, shell);
  void* block = CoTaskMemAlloc(10);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(shell->GetSize(block), 10u);
  // Realloc may move the block, so the returned pointer replaces the old one.
  block = CoTaskMemRealloc(block, 100);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(shell->GetSize(block), 100u);
  shell->Free(block);  // the other side frees what one gave
  CoTaskMemFree(nullptr);
  // Both getters hand out a reference, so the one allocator is released twice.
  com->Release();
  shell->Release();
  // MEMCTX_TASK is the only context accepted.
  EXPECT_EQ(CoGetMalloc(0, &com), E_INVALIDARG);
}

TEST(ModuleNames, ServeTheLibraryAndItsRegistrationEntries) {
  HMODULE own = GetModuleHandleA("w32com");
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(GetModuleHandleA("olepro32.dll"), own);  // without an earlier load
  EXPECT_EQ(GetModuleHandleA("OLEAUT32"), own);
  // Names match whatever their case and with a directory in front. Each load is paired with the
  // FreeLibrary at the end of the loop.
  for (const char* name : {"C:\\windows\\system32\\Olepro32.dll", "oleaut32.dll", "OLE32.DLL"}) {
    SCOPED_TRACE(name);
    HMODULE m = LoadLibraryA(name);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m, own);
    for (const char* entry : {"DllRegisterServer", "DllUnregisterServer"}) {
      auto fn = reinterpret_cast<LPFNREGISTERSERVER>(reinterpret_cast<void*>(GetProcAddress(m, entry)));
      ASSERT_NE(fn, nullptr) << entry;
      EXPECT_EQ(fn(), S_OK);
    }
    EXPECT_NE(GetProcAddress(m, "CoCreateInstance"), nullptr);
    FreeLibrary(m);
  }
  // No ELF symbol of those names: the library never stands in for a server's own.
  EXPECT_EQ(dlsym(RTLD_DEFAULT, "DllRegisterServer"), nullptr);
  EXPECT_EQ(dlsym(RTLD_DEFAULT, "DllUnregisterServer"), nullptr);
}

}  // namespace
