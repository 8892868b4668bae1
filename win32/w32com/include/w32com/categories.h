// Component categories: the standard manager (CLSID_StdComponentCategoriesMgr,
// in process, no registration needed) with ICatRegister, in Windows'
// registry layout.
#pragma once

#include "w32com/automation.h"

// Declares the records and the interface through which component categories, and the classes that
// implement or require them, are entered in the registry and taken out again. A category is known
// by its GUID alone, and the class methods pair one class id with a counted array of such GUIDs.
typedef GUID CATID;
typedef const CATID& REFCATID;

typedef struct tagCATEGORYINFO {
  CATID catid;
  LCID lcid;
  // The text lies inside the record, so it must fit in 128 characters with its end.
  OLECHAR szDescription[128];
} CATEGORYINFO, *LPCATEGORYINFO;

struct ICatRegister : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE RegisterCategories(ULONG cCategories, CATEGORYINFO rgCategoryInfo[]) = 0;
  virtual HRESULT STDMETHODCALLTYPE UnRegisterCategories(ULONG cCategories, CATID rgcatid[]) = 0;
  // Implemented categories say what a class offers; the required ones below say what it needs from
  // its host.
  virtual HRESULT STDMETHODCALLTYPE RegisterClassImplCategories(REFCLSID rclsid, ULONG cCategories,
                                                                CATID rgcatid[]) = 0;
  virtual HRESULT STDMETHODCALLTYPE UnRegisterClassImplCategories(REFCLSID rclsid, ULONG cCategories,
                                                                  CATID rgcatid[]) = 0;
  virtual HRESULT STDMETHODCALLTYPE RegisterClassReqCategories(REFCLSID rclsid, ULONG cCategories, CATID rgcatid[]) = 0;
  virtual HRESULT STDMETHODCALLTYPE UnRegisterClassReqCategories(REFCLSID rclsid, ULONG cCategories,
                                                                 CATID rgcatid[]) = 0;
};
