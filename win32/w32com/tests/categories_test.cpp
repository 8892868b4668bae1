// Component categories through the standard manager, which needs no
// registration, and the test server's own registration of its categories.
#include "com_support.h"

using namespace com_test;

namespace {

// Drives the standard category manager through ICatRegister and checks each step in the registry,
// using classesValue and classesKeyExists from the shared helpers. The first test writes a
// category and a class's implemented and required links to it, then removes them in reverse order,
// so every key it made should be gone at the end. The second test lets the server's own entry
// points do the writing, then the unregistering. Both run inside the fixture's apartment, which
// CoCreateInstance needs.
TEST_F(ComTest, CategoryManagerWritesWindowsLayout) {
  ICatRegister* manager = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_ALL, IID_ICatRegister,
                             reinterpret_cast<void**>(&manager)),
            S_OK);
  EXPECT_FALSE(classesKeyExists("CLSID\\" + guidText(CLSID_StdComponentCategoriesMgr)));  // none needed
  IUnknown* aggregated = nullptr;
  // The manager itself serves as the outer object, since any non-null IUnknown makes this an
  // aggregation request.
  EXPECT_EQ(CoCreateInstance(CLSID_StdComponentCategoriesMgr, manager, CLSCTX_ALL, IID_IUnknown,
                             reinterpret_cast<void**>(&aggregated)),
            CLASS_E_NOAGGREGATION);

  const CATID catid = {0x40FC6ED5, 0x2438, 0x11CF, {0xA3, 0xDB, 0x08, 0x00, 0x36, 0xF1, 0x25, 0x02}};
  const CLSID clsid = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
  // One category with two locales: the value names checked below are the LCIDs in hex without
  // leading zeros, so 0x409 is read back as "409".
  CATEGORYINFO infos[2] = {{catid, 0x409, {}}, {catid, 0x411, {}}};
  std::u16string english = u"Insertable", japanese = u"\u633F\u5165\u53EF\u80FD";
  // copy() writes no terminator; the text ends properly because the {} initialisers zeroed the
  // whole array.
  english.copy(infos[0].szDescription, english.size());
  japanese.copy(infos[1].szDescription, japanese.size());
  ASSERT_EQ(manager->RegisterCategories(2, infos), S_OK);
  const std::string categoryKey = "Component Categories\\" + guidText(catid);
  EXPECT_EQ(classesValue(categoryKey, "409"), "Insertable");
  // Four characters of two bytes each: the ANSI registry call returns the Japanese text in the
  // code page, not as UTF-16.
  EXPECT_EQ(classesValue(categoryKey, "411"), "\x91\x7D\x93\xFC\x89\xC2\x94\x5C");  // code page 932

  CATID ids[] = {catid};
  ASSERT_EQ(manager->RegisterClassImplCategories(clsid, 1, ids), S_OK);
  ASSERT_EQ(manager->RegisterClassReqCategories(clsid, 1, ids), S_OK);
  const std::string classKey = "CLSID\\" + guidText(clsid);
  EXPECT_TRUE(classesKeyExists(classKey + "\\Implemented Categories\\" + guidText(catid)));
  EXPECT_TRUE(classesKeyExists(classKey + "\\Required Categories\\" + guidText(catid)));
  ASSERT_EQ(manager->UnRegisterClassImplCategories(clsid, 1, ids), S_OK);
  ASSERT_EQ(manager->UnRegisterClassReqCategories(clsid, 1, ids), S_OK);
  // The parent key has to go along with its last category, not stay behind empty.
  EXPECT_FALSE(classesKeyExists(classKey + "\\Implemented Categories"));
  EXPECT_FALSE(classesKeyExists(classKey + "\\Required Categories"));
  ASSERT_EQ(manager->UnRegisterCategories(1, ids), S_OK);
  EXPECT_FALSE(classesKeyExists(categoryKey));
  manager->Release();
}

TEST_F(ComTest, ServerRegistersItsClassCategories) {
  ASSERT_EQ(registerServer(), S_OK);
  const std::string implemented = "CLSID\\" + guidText(CLSID_ComTestWidget) + "\\Implemented Categories\\";
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(guidText(kWidgetCategories[i]));
    const std::u16string name = kWidgetCategoryNames[i];
    EXPECT_EQ(classesValue("Component Categories\\" + guidText(kWidgetCategories[i]), "409"),
              std::string(name.begin(), name.end()));
    EXPECT_TRUE(classesKeyExists(implemented + guidText(kWidgetCategories[i])));
  }
  // The module stays loaded until after the call, because the entry's address is valid only while
  // it is.
  HMODULE server = LoadLibraryA("ComTestServer.dll");
  auto unregister =
      reinterpret_cast<LPFNREGISTERSERVER>(reinterpret_cast<void*>(GetProcAddress(server, "DllUnregisterServer")));
  ASSERT_NE(unregister, nullptr);
  EXPECT_EQ(unregister(), S_OK);
  FreeLibrary(server);
  EXPECT_FALSE(classesKeyExists("CLSID\\" + guidText(CLSID_ComTestWidget)));
  // The category descriptions stay: other classes may implement them.
  EXPECT_TRUE(classesKeyExists("Component Categories\\" + guidText(kWidgetCategories[0])));
}

}  // namespace
