// The access list of an installed file or folder, built entry by entry in
// the order installers have always written it: Administrators, then
// Everyone, each entry that is given twice being added once, changed to its
// final mask and flags, and copied right behind itself.
#include "q9wlfsec/q9wlfsec.h"

namespace {

constexpr DWORD kListSize = 1024;
constexpr BYTE kInheritToFilesAndFolders = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;
constexpr DWORD kReadAndExecute = GENERIC_READ | GENERIC_EXECUTE;

// The final form of an account's entry, and whether it is given twice.
struct EntryForm {
  DWORD mask;
  BYTE flags;
  bool twice;
};

EntryForm formOf(bool administrators, int readOnly, int folder) {
  if (folder) return {GENERIC_ALL, kInheritToFilesAndFolders, true};
  if (administrators) return {GENERIC_ALL, 0, false};
  return {readOnly == 1 ? kReadAndExecute : GENERIC_ALL, OBJECT_INHERIT_ACE, true};
}

// The security identifier of an account on this machine, looked up with the
// sizing call first; null on failure. The caller frees it with LocalFree.
PSID lookUpSid(const char* account) {
  DWORD sidSize = 0, domainSize = 0;
  SID_NAME_USE use;
  if (LookupAccountNameA(nullptr, account, nullptr, &sidSize, nullptr, &domainSize, &use) ||
      GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
    return nullptr;
  }
  PSID sid = LocalAlloc(LPTR, sidSize);
  char* domain = static_cast<char*>(LocalAlloc(LPTR, 2 * domainSize));
  DWORD domainLength = 2 * domainSize;
  const BOOL found = sid && domain && LookupAccountNameA(nullptr, account, sid, &sidSize, domain, &domainLength, &use);
  if (domain) LocalFree(domain);
  if (!found) {
    if (sid) LocalFree(sid);
    return nullptr;
  }
  return sid;
}

// Adds the account's allow entry at index and, when it is given twice, gives
// it its final form and inserts a copy behind it. The entries added, or -1.
int addEntries(PACL acl, DWORD index, PSID sid, const EntryForm& form) {
  if (!AddAccessAllowedAce(acl, ACL_REVISION, GENERIC_ALL, sid)) return -1;
  if (!form.twice) return 1;
  void* entry = nullptr;
  if (!GetAce(acl, index, &entry)) return -1;
  auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
  allowed->Header.AceFlags = form.flags;
  allowed->Mask = form.mask;
  if (!AddAce(acl, ACL_REVISION, index + 1, allowed, allowed->Header.AceSize)) return -1;
  return 2;
}

// The whole list in acl; false when a step failed. sids receives what was
// looked up, for the caller to free.
bool buildList(PACL acl, int readOnly, int folder, PSID (&sids)[2]) {
  static const char* const kAccounts[] = {"Administrators", "Everyone"};
  if (!InitializeAcl(acl, kListSize, ACL_REVISION)) return false;
  DWORD next = 0;
  for (int i = 0; i < 2; ++i) {
    sids[i] = lookUpSid(kAccounts[i]);
    if (!sids[i]) return false;
    if (!IsValidSid(sids[i])) continue;
    const int added = addEntries(acl, next, sids[i], formOf(i == 0, readOnly, folder));
    if (added < 0) return false;
    next += static_cast<DWORD>(added);
  }
  return true;
}

}  // namespace

ZUN_EXPORT int WINAPI PvSetSecurityFileAndDir(int readOnly, int folder, LPCSTR path) {
  SECURITY_DESCRIPTOR descriptor;
  if (!InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION)) return 0;
  auto* acl = static_cast<PACL>(LocalAlloc(LPTR, kListSize));
  if (!acl) return 0;
  PSID sids[2] = {nullptr, nullptr};
  const bool set = buildList(acl, readOnly, folder, sids) && SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE) &&
                   SetFileSecurityA(path, DACL_SECURITY_INFORMATION, &descriptor);
  for (PSID sid : sids) {
    if (sid) LocalFree(sid);
  }
  LocalFree(acl);
  return set ? 1 : 0;
}
