// Security on POSIX. Privileges: root holds every one; any other user holds
// only SeChangeNotifyPrivilege (enabled), as a plain Windows user. Accounts:
// Administrators (root and the group adm) and Everyone ("other"). A DACL
// set with SetFileSecurityA becomes the file's POSIX access list (libacl).
// docs/security.md has the mapping.
#include <acl/libacl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "file_object.h"

namespace {

// Keeps one set of privilege states for the process and turns Windows access lists into POSIX
// ones. A caller builds an ACL with InitializeAcl and AddAccessAllowedAce or AddAce, puts it in an
// initialized descriptor with SetSecurityDescriptorDacl, and hands that to SetFileSecurityA. There
// the entries are reduced to grants for two accounts, the grants become libacl lists, and the
// lists are set on the path. Token handles carry only their access rights; the privilege states
// behind them are shared and guarded by a mutex.
constexpr const char* kSettingsKey = "SOFTWARE\\Zun\\Layer\\Drives\\";
constexpr const char* kNoAccessListsValue = "NoAccessLists";

// ---- privileges ---------------------------------------------------------------

struct Privilege {
  const char* name;
  DWORD luid;
};

// The privileges with the locally unique ids Windows gives them.
constexpr Privilege kPrivileges[] = {
    {SE_CREATE_TOKEN_NAME, 2},
    {SE_ASSIGNPRIMARYTOKEN_NAME, 3},
    {SE_LOCK_MEMORY_NAME, 4},
    {SE_INCREASE_QUOTA_NAME, 5},
    {SE_MACHINE_ACCOUNT_NAME, 6},
    {SE_TCB_NAME, 7},
    {SE_SECURITY_NAME, 8},
    {SE_TAKE_OWNERSHIP_NAME, 9},
    {SE_LOAD_DRIVER_NAME, 10},
    {SE_SYSTEM_PROFILE_NAME, 11},
    {SE_SYSTEMTIME_NAME, 12},
    {SE_PROF_SINGLE_PROCESS_NAME, 13},
    {SE_INC_BASE_PRIORITY_NAME, 14},
    {SE_CREATE_PAGEFILE_NAME, 15},
    {SE_CREATE_PERMANENT_NAME, 16},
    {SE_BACKUP_NAME, 17},
    {SE_RESTORE_NAME, 18},
    {SE_SHUTDOWN_NAME, 19},
    {SE_DEBUG_NAME, 20},
    {SE_AUDIT_NAME, 21},
    {SE_SYSTEM_ENVIRONMENT_NAME, 22},
    {SE_CHANGE_NOTIFY_NAME, 23},
    {SE_REMOTE_SHUTDOWN_NAME, 24},
    {SE_UNDOCK_NAME, 25},
    {SE_SYNC_AGENT_NAME, 26},
    {SE_ENABLE_DELEGATION_NAME, 27},
    {SE_MANAGE_VOLUME_NAME, 28},
    {SE_IMPERSONATE_NAME, 29},
    {SE_CREATE_GLOBAL_NAME, 30},
};
// Must equal the id of SE_CHANGE_NOTIFY_NAME in the table above, since holds and loadToken compare
// against it.
constexpr DWORD kChangeNotify = 23;

// Tells an id that does not exist from one that is merely not held; AdjustTokenPrivileges fails on
// the first and skips the second.
bool knownPrivilege(const LUID& luid) {
  if (luid.HighPart != 0) return false;
  for (const Privilege& p : kPrivileges) {
    if (p.luid == luid.LowPart) return true;
  }
  return false;
}

// Goes by the effective user, so a set-user-id root program counts as root.
bool holds(DWORD luid) { return geteuid() == 0 || luid == kChangeNotify; }

// The process's token: which held privileges are enabled. Every token
// handle of the process shares it, as a process has one primary token.
struct TokenState {
  std::mutex mutex;
  // A missing key means the privilege is not held, which differs from a key whose value is false:
  // held but disabled.
  std::map<DWORD, bool> enabled;  // held privileges only
  bool loaded = false;
};

TokenState& tokenState() {
  static TokenState* state = new TokenState;  // lives until exit; modules may call late
  return *state;
}

// Caller holds the lock.
void loadToken(TokenState& state) {
  if (state.loaded) return;
  for (const Privilege& p : kPrivileges) {
    if (holds(p.luid)) state.enabled[p.luid] = p.luid == kChangeNotify;  // only that one is on by default
  }
  state.loaded = true;
}

// Remembers the access asked for when the token was opened, so that AdjustTokenPrivileges can
// refuse a handle opened without TOKEN_ADJUST_PRIVILEGES.
class TokenObject : public zun::KernelObject {
 public:
  explicit TokenObject(DWORD access) : KernelObject(zun::ObjectKind::Other), access(access) {}
  const DWORD access;
};

// A null or empty name means the local machine. Leading backslashes are dropped, so "\\NAME" and
// "NAME" compare alike, without regard to case.
bool isThisComputer(LPCSTR name) {
  if (!name || !*name) return true;
  while (*name == '\\') ++name;
  char computer[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = sizeof computer;
  GetComputerNameA(computer, &size);
  return lstrcmpiA(name, computer) == 0 || lstrcmpiA(name, ".") == 0;
}

// ---- security identifiers -------------------------------------------------------

enum class Account { None, Administrators, Everyone };

// S-1-5-32-544 and S-1-1-0 as bytes.
const std::vector<BYTE>& sidBytes(Account account) {
  static const std::vector<BYTE> administrators{1, 2, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0, 0x20, 0x02, 0, 0};
  static const std::vector<BYTE> everyone{1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0};
  return account == Account::Administrators ? administrators : everyone;
}

// Eight fixed bytes and four for each sub-authority: 16 for Administrators, which has two, and 12
// for Everyone, which has one. Reads the count unchecked, so validSid has to come first.
DWORD sidLength(const void* sid) { return 8 + 4u * static_cast<const BYTE*>(sid)[1]; }

bool validSid(const void* sid) {
  if (!sid) return false;
  const auto* bytes = static_cast<const BYTE*>(sid);
  // The limit of 15 sub-authorities bounds a SID at 8 + 4 * 15 = 68 bytes.
  return bytes[0] == SID_REVISION && bytes[1] <= 15;
}

// room is the number of bytes the SID may take up; a SID whose count claims more is treated like
// an unknown account. None therefore covers damaged and unmapped SIDs alike.
Account accountOfSid(const void* sid, DWORD room) {
  if (!validSid(sid) || sidLength(sid) > room) return Account::None;
  for (Account a : {Account::Administrators, Account::Everyone}) {
    const auto& bytes = sidBytes(a);
    if (bytes.size() == sidLength(sid) && std::memcmp(bytes.data(), sid, bytes.size()) == 0) return a;
  }
  return Account::None;
}

struct AccountName {
  const char* name;
  const char* domain;
  Account account;
  SID_NAME_USE use;
};

constexpr AccountName kAccounts[] = {
    {"Administrators", "BUILTIN", Account::Administrators, SidTypeAlias},
    {"Everyone", "", Account::Everyone, SidTypeWellKnownGroup},
};

// "Administrators", "BUILTIN\Administrators", "Everyone", "\Everyone".
const AccountName* findAccount(const std::string& text) {
  const size_t slash = text.find('\\');
  const std::string domain = slash == std::string::npos ? std::string() : text.substr(0, slash);
  const std::string name = slash == std::string::npos ? text : text.substr(slash + 1);
  for (const AccountName& a : kAccounts) {
    if (lstrcmpiA(name.c_str(), a.name) == 0 &&
        (slash == std::string::npos || lstrcmpiA(domain.c_str(), a.domain) == 0)) {
      return &a;
    }
  }
  return nullptr;
}

// ---- access lists -------------------------------------------------------------

WORD get16(const BYTE* p) { return static_cast<WORD>(p[0] | p[1] << 8); }
void put16(BYTE* p, WORD v) {
  p[0] = static_cast<BYTE>(v & 0xff);
  p[1] = static_cast<BYTE>(v >> 8);
}

// The entries of an ACL, checked against its size; false when damaged.
bool aceOffsets(const ACL* acl, std::vector<DWORD>& offsets, DWORD& end) {
  if (!acl || acl->AclRevision < ACL_REVISION || acl->AclRevision > ACL_REVISION_DS || acl->AclSize < sizeof(ACL)) {
    return false;
  }
  const auto* base = reinterpret_cast<const BYTE*>(acl);
  end = sizeof(ACL);
  for (WORD i = 0; i < acl->AceCount; ++i) {
    if (end + sizeof(ACE_HEADER) > acl->AclSize) return false;
    const WORD size = get16(base + end + 2);
    // An entry must at least hold its own header. This also rejects a size of zero, which would
    // put two entries at the same offset.
    if (size < sizeof(ACE_HEADER) || end + size > acl->AclSize) return false;
    offsets.push_back(end);
    end += size;
  }
  return true;
}

// What a Windows access mask grants as POSIX read, write and execute.
acl_perm_t permissionsOf(ACCESS_MASK mask) {
  acl_perm_t perms = 0;
  if (mask & (GENERIC_ALL | GENERIC_READ | FILE_READ_DATA)) perms |= ACL_READ;
  if (mask & (GENERIC_ALL | GENERIC_WRITE | FILE_WRITE_DATA | FILE_APPEND_DATA)) perms |= ACL_WRITE;
  if (mask & (GENERIC_ALL | GENERIC_EXECUTE | FILE_EXECUTE)) perms |= ACL_EXECUTE;
  return perms;
}

struct Grants {
  acl_perm_t administrators = 0;
  acl_perm_t everyone = 0;
  // Set even when the entry's mask grants nothing; it decides whether accessListOf writes the
  // entries for root and adm at all.
  bool listsAdministrators = false;
};

// Which entries of a DACL a list is made of: those that apply to the object
// itself (the access list), or those that its files and subfolders inherit
// (a folder's default list).
enum class Applies { ToObject, ToChildren };

// One entry can apply both ways: with CONTAINER_INHERIT_ACE alone it counts for the folder and for
// its children, and with INHERIT_ONLY_ACE added only for the children.
bool entryApplies(const ACE_HEADER& header, Applies applies) {
  if (applies == Applies::ToObject) return !(header.AceFlags & INHERIT_ONLY_ACE);
  return (header.AceFlags & (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE)) != 0;
}

// The grants of a DACL's entries that apply: ERROR_SUCCESS, or the error for
// an entry that an access list cannot say. found tells whether any applied.
DWORD grantsOf(const SECURITY_DESCRIPTOR* sd, Applies applies, Grants& grants, bool& found) {
  found = false;
  if (!(sd->Control & SE_DACL_PRESENT) || !sd->Dacl) {  // no DACL: access for everyone
    grants.everyone = ACL_READ | ACL_WRITE | ACL_EXECUTE;
    // Nothing is inherited from an absent DACL, so for the children found stays false and
    // posixListsOf makes no default list.
    found = applies == Applies::ToObject;
    return ERROR_SUCCESS;
  }
  std::vector<DWORD> offsets;
  DWORD end = 0;
  if (!aceOffsets(sd->Dacl, offsets, end)) return ERROR_INVALID_ACL;
  const auto* base = reinterpret_cast<const BYTE*>(sd->Dacl);
  for (DWORD at : offsets) {
    const auto* ace = reinterpret_cast<const ACCESS_ALLOWED_ACE*>(base + at);
    // Skipped before its type is looked at, so a deny entry marked inherit-only does not fail the
    // call for a plain file. For a folder the second pass, over what children inherit, still meets
    // it and fails.
    if (!entryApplies(ace->Header, applies)) continue;
    if (ace->Header.AceType != ACCESS_ALLOWED_ACE_TYPE) return ERROR_NOT_SUPPORTED;  // POSIX lists only allow
    const DWORD room = ace->Header.AceSize - static_cast<DWORD>(offsetof(ACCESS_ALLOWED_ACE, SidStart));
    // Masks add up across entries: one entry that lets Everyone read and another that lets
    // Everyone write give read and write.
    switch (accountOfSid(&ace->SidStart, room)) {
      case Account::Administrators:
        grants.administrators |= permissionsOf(ace->Mask);
        grants.listsAdministrators = true;
        break;
      case Account::Everyone:
        grants.everyone |= permissionsOf(ace->Mask);
        break;
      case Account::None:
        return ERROR_NONE_MAPPED;
    }
    found = true;
  }
  return ERROR_SUCCESS;
}

// The gid of group adm, when the system has one.
std::optional<gid_t> admGroup() {
  group g{}, *found = nullptr;
  std::vector<char> buffer(16384);
  if (getgrnam_r("adm", &g, buffer.data(), buffer.size(), &found) != 0 || !found) return std::nullopt;
  return g.gr_gid;
}

// Root, or a user whose group or supplementary groups include adm.
bool userIsAdministrator(uid_t uid, std::optional<gid_t> adm) {
  if (uid == 0) return true;
  if (!adm) return false;
  passwd user{}, *foundUser = nullptr;
  std::vector<char> buffer(16384);
  // The record's strings live in buffer, which has to last until getgrouplist below has read
  // pw_name.
  if (getpwuid_r(uid, &user, buffer.data(), buffer.size(), &foundUser) != 0 || !foundUser) return false;
  if (user.pw_gid == *adm) return true;
  // Goes in as the capacity of groups and comes back as the number of groups found, to which the
  // vector is then cut.
  int count = 64;
  std::vector<gid_t> groups(static_cast<size_t>(count));
  if (getgrouplist(user.pw_name, user.pw_gid, groups.data(), &count) < 0) return false;
  groups.resize(static_cast<size_t>(count));
  return std::find(groups.begin(), groups.end(), *adm) != groups.end();
}

// Adds one entry with exactly the given permissions. The list is taken by reference because
// acl_create_entry may move it and update the handle. qualifier is the uid or gid of a named entry
// and null for the other tags. A failure can leave a half-made entry, so the caller has to drop
// the whole list.
bool addEntry(acl_t& acl, acl_tag_t tag, const void* qualifier, acl_perm_t perms) {
  acl_entry_t entry;
  acl_permset_t set;
  if (acl_create_entry(&acl, &entry) != 0 || acl_set_tag_type(entry, tag) != 0) return false;
  if (qualifier && acl_set_qualifier(entry, qualifier) != 0) return false;
  if (acl_get_permset(entry, &set) != 0 || acl_clear_perms(set) != 0) return false;
  for (acl_perm_t p : {ACL_READ, ACL_WRITE, ACL_EXECUTE}) {
    if ((perms & p) && acl_add_perm(set, p) != 0) return false;
  }
  return true;
}

// The POSIX access list of the grants for a file of owner and group. A
// POSIX entry decides alone for whom it matches, so each one carries
// Everyone's grant as well: Windows adds up every entry that matches.
acl_t accessListOf(const Grants& grants, const struct stat& st) {
  const std::optional<gid_t> adm = admGroup();
  const acl_perm_t administrators = grants.administrators | grants.everyone;
  // POSIX checks the owner's entry before any group entry, so an owner who belongs to adm would
  // never reach adm's grant; it has to stand in the owner's own entry.
  const bool ownerIsAdministrator = grants.listsAdministrators && userIsAdministrator(st.st_uid, adm);
  const bool groupIsAdm = grants.listsAdministrators && adm && st.st_gid == *adm;
  // Six is the most this makes: owner, group, other, root, adm and the mask.
  acl_t acl = acl_init(6);
  if (!acl) return nullptr;
  const uid_t root = 0;
  bool ok = addEntry(acl, ACL_USER_OBJ, nullptr, ownerIsAdministrator ? administrators : grants.everyone) &&
            addEntry(acl, ACL_GROUP_OBJ, nullptr, groupIsAdm ? administrators : grants.everyone) &&
            addEntry(acl, ACL_OTHER, nullptr, grants.everyone);
  if (ok && grants.listsAdministrators) {
    // A list with named entries needs a mask, which caps the named entries and the owning group.
    // The administrators' set already includes Everyone's, so as the mask it takes nothing away
    // from them.
    ok = addEntry(acl, ACL_USER, &root, administrators) && (!adm || addEntry(acl, ACL_GROUP, &*adm, administrators)) &&
         addEntry(acl, ACL_MASK, nullptr, administrators);
  }
  if (!ok) {
    acl_free(acl);
    return nullptr;
  }
  return acl;
}

// Always returns false, so that a failing call can set its error and return in one statement.
bool fail(DWORD e) {
  SetLastError(e);
  return false;
}

}  // namespace

W32API BOOL WINAPI OpenProcessToken(HANDLE ProcessHandle, DWORD DesiredAccess, PHANDLE TokenHandle) {
  if (zun::injectedFailure("OpenProcessToken")) return FALSE;
  if (!TokenHandle) return fail(ERROR_INVALID_PARAMETER);
  // -1 is the pseudo handle GetCurrentProcess gives on Windows. Any other handle is refused, with
  // the error telling a live handle from an unknown one.
  if (reinterpret_cast<LONG_PTR>(ProcessHandle) != -1) {
    // Only this process's own token can be opened.
    return fail(zun::lookupHandle(ProcessHandle) ? ERROR_ACCESS_DENIED : ERROR_INVALID_HANDLE);
  }
  *TokenHandle = zun::insertHandle(std::make_shared<TokenObject>(DesiredAccess));
  return TRUE;
}

W32API BOOL WINAPI LookupPrivilegeValueA(LPCSTR lpSystemName, LPCSTR lpName, PLUID lpLuid) {
  if (zun::injectedFailure("LookupPrivilegeValueA")) return FALSE;
  if (!lpName || !lpLuid) return fail(ERROR_INVALID_PARAMETER);
  if (!isThisComputer(lpSystemName)) return fail(1722);  // the RPC server is unavailable
  for (const Privilege& p : kPrivileges) {
    if (lstrcmpiA(lpName, p.name) == 0) {
      *lpLuid = LUID{p.luid, 0};
      return TRUE;
    }
  }
  return fail(ERROR_NO_SUCH_PRIVILEGE);
}

// Works in two steps: first it collects what would change, then it applies it. An unknown
// privilege or a short buffer therefore returns before any state has moved.
W32API BOOL WINAPI AdjustTokenPrivileges(HANDLE TokenHandle, BOOL DisableAllPrivileges, PTOKEN_PRIVILEGES NewState,
                                         DWORD BufferLength, PTOKEN_PRIVILEGES PreviousState, PDWORD ReturnLength) {
  if (zun::injectedFailure("AdjustTokenPrivileges")) return FALSE;
  auto token = zun::lookupAs<TokenObject>(TokenHandle);
  if (!token) return FALSE;
  if (!(token->access & TOKEN_ADJUST_PRIVILEGES)) return fail(ERROR_ACCESS_DENIED);
  if (!DisableAllPrivileges && !NewState) return fail(ERROR_INVALID_PARAMETER);
  if (PreviousState && !ReturnLength) return fail(ERROR_INVALID_PARAMETER);
  TokenState& state = tokenState();
  std::lock_guard guard(state.mutex);
  loadToken(state);
  // The changes: (privilege, enable) for held privileges whose state moves.
  std::vector<std::pair<DWORD, bool>> changes;
  bool allAssigned = true;
  if (DisableAllPrivileges) {
    for (const auto& [luid, on] : state.enabled) {
      if (on) changes.emplace_back(luid, false);
    }
  } else {
    for (DWORD i = 0; i < NewState->PrivilegeCount; ++i) {
      const LUID_AND_ATTRIBUTES& p = NewState->Privileges[i];
      if (!knownPrivilege(p.Luid)) return fail(ERROR_NO_SUCH_PRIVILEGE);
      auto held = state.enabled.find(p.Luid.LowPart);
      if (held == state.enabled.end()) {
        // A privilege that is not held does not stop the call; the others are still adjusted, and
        // the last error reports it at the end.
        allAssigned = false;
        continue;
      }
      const bool enable = (p.Attributes & SE_PRIVILEGE_ENABLED) != 0;
      if (held->second != enable) changes.emplace_back(p.Luid.LowPart, enable);
    }
  }
  if (PreviousState) {
    const DWORD count = static_cast<DWORD>(changes.size());
    // Room for one entry is the minimum, even when nothing changes. With 4 bytes before the array
    // and 12 for an entry, no change and one change both need 16, and two need 28.
    const DWORD needed =
        static_cast<DWORD>(offsetof(TOKEN_PRIVILEGES, Privileges) + sizeof(LUID_AND_ATTRIBUTES) * (count ? count : 1));
    *ReturnLength = needed;
    if (BufferLength < needed) return fail(ERROR_INSUFFICIENT_BUFFER);
    PreviousState->PrivilegeCount = count;
    for (DWORD i = 0; i < count; ++i) {
      // Records the state before the change, the opposite of the new one. Passing this block back
      // as NewState undoes the call.
      PreviousState->Privileges[i] = {LUID{changes[i].first, 0}, changes[i].second ? 0u : SE_PRIVILEGE_ENABLED};
    }
  }
  for (const auto& [luid, enable] : changes) state.enabled[luid] = enable;
  // The call returns TRUE in both cases, so a caller learns only from the last error whether every
  // privilege was held.
  SetLastError(allAssigned ? ERROR_SUCCESS : ERROR_NOT_ALL_ASSIGNED);
  return TRUE;
}

W32API BOOL WINAPI LookupAccountNameA(LPCSTR lpSystemName, LPCSTR lpAccountName, PSID Sid, LPDWORD cbSid,
                                      LPSTR ReferencedDomainName, LPDWORD cchReferencedDomainName,
                                      PSID_NAME_USE peUse) {
  if (zun::injectedFailure("LookupAccountNameA")) return FALSE;
  if (!lpAccountName || !cbSid || !cchReferencedDomainName) return fail(ERROR_INVALID_PARAMETER);
  if (!isThisComputer(lpSystemName)) return fail(1722);
  const AccountName* account = findAccount(lpAccountName);
  if (!account) return fail(ERROR_NONE_MAPPED);
  const std::vector<BYTE>& sid = sidBytes(account->account);
  const DWORD sidNeeded = static_cast<DWORD>(sid.size());
  const DWORD domainNeeded = static_cast<DWORD>(std::strlen(account->domain) + 1);
  // Both sizes are reported together, so one failed call is enough to allocate both buffers. For
  // Administrators that is 16 bytes of SID and 8 characters, the terminator of "BUILTIN" included;
  // on success the domain's count is 7, without it.
  if (!Sid || *cbSid < sidNeeded || !ReferencedDomainName || *cchReferencedDomainName < domainNeeded) {
    *cbSid = sidNeeded;
    *cchReferencedDomainName = domainNeeded;
    return fail(ERROR_INSUFFICIENT_BUFFER);
  }
  std::memcpy(Sid, sid.data(), sid.size());
  std::memcpy(ReferencedDomainName, account->domain, domainNeeded);
  *cbSid = sidNeeded;
  *cchReferencedDomainName = domainNeeded - 1;
  if (peUse) *peUse = account->use;
  return TRUE;
}

W32API DWORD WINAPI GetLengthSid(PSID pSid) { return validSid(pSid) ? sidLength(pSid) : 0; }

W32API BOOL WINAPI IsValidSid(PSID pSid) { return validSid(pSid) ? TRUE : FALSE; }

W32API BOOL WINAPI EqualSid(PSID pSid1, PSID pSid2) {
  if (!validSid(pSid1) || !validSid(pSid2)) return fail(ERROR_INVALID_SID);
  // Cleared so that FALSE for two different SIDs can be told from FALSE for an invalid one.
  SetLastError(ERROR_SUCCESS);
  // Lengths are compared first, so the memory compare never reads past the shorter SID.
  return sidLength(pSid1) == sidLength(pSid2) && std::memcmp(pSid1, pSid2, sidLength(pSid1)) == 0;
}

W32API BOOL WINAPI InitializeAcl(PACL pAcl, DWORD nAclLength, DWORD dwAclRevision) {
  if (zun::injectedFailure("InitializeAcl")) return FALSE;
  if (!pAcl || dwAclRevision < ACL_REVISION || dwAclRevision > ACL_REVISION_DS) return fail(ERROR_INVALID_PARAMETER);
  if (nAclLength < sizeof(ACL)) return fail(ERROR_INSUFFICIENT_BUFFER);
  // AclSize is a 16-bit field. The length stored is rounded down to a multiple of four: 50 bytes
  // given make a list of 48.
  if (nAclLength > 0xFFFF) return fail(ERROR_INVALID_PARAMETER);
  *pAcl = ACL{static_cast<BYTE>(dwAclRevision), 0, static_cast<WORD>(nAclLength & ~3u), 0, 0};
  return TRUE;
}

W32API BOOL WINAPI AddAccessAllowedAce(PACL pAcl, DWORD dwAceRevision, DWORD AccessMask, PSID pSid) {
  if (zun::injectedFailure("AddAccessAllowedAce")) return FALSE;
  std::vector<DWORD> offsets;
  DWORD end = 0;
  if (!aceOffsets(pAcl, offsets, end)) return fail(ERROR_INVALID_ACL);
  if (dwAceRevision < ACL_REVISION || dwAceRevision > ACL_REVISION_DS) return fail(ERROR_REVISION_MISMATCH);
  if (!validSid(pSid)) return fail(ERROR_INVALID_SID);
  // Eight bytes of header and mask, then the SID: 24 for Administrators and 20 for Everyone. With
  // the 8-byte list header, a list for one entry of each takes 52 bytes.
  const DWORD size = static_cast<DWORD>(offsetof(ACCESS_ALLOWED_ACE, SidStart)) + sidLength(pSid);
  if (end + size > pAcl->AclSize) return fail(ERROR_ALLOTTED_SPACE_EXCEEDED);
  BYTE* at = reinterpret_cast<BYTE*>(pAcl) + end;
  at[0] = ACCESS_ALLOWED_ACE_TYPE;
  // No inheritance flags, so the entry applies to the object alone. An entry that children inherit
  // has to come in through AddAce with its flags set.
  at[1] = 0;
  put16(at + 2, static_cast<WORD>(size));
  std::memcpy(at + 4, &AccessMask, 4);
  std::memcpy(at + 8, pSid, sidLength(pSid));
  ++pAcl->AceCount;
  return TRUE;
}

// Gives a pointer into the list, not a copy: writing through it changes the list, and after an
// AddAce in front of it the same address holds other bytes.
W32API BOOL WINAPI GetAce(PACL pAcl, DWORD dwAceIndex, LPVOID* pAce) {
  if (zun::injectedFailure("GetAce")) return FALSE;
  std::vector<DWORD> offsets;
  DWORD end = 0;
  if (!pAce || !aceOffsets(pAcl, offsets, end)) return fail(ERROR_INVALID_ACL);
  if (dwAceIndex >= offsets.size()) return fail(ERROR_INVALID_PARAMETER);
  *pAce = reinterpret_cast<BYTE*>(pAcl) + offsets[dwAceIndex];
  return TRUE;
}

W32API BOOL WINAPI AddAce(PACL pAcl, DWORD dwAceRevision, DWORD dwStartingAceIndex, LPVOID pAceList,
                          DWORD nAceListLength) {
  if (zun::injectedFailure("AddAce")) return FALSE;
  std::vector<DWORD> offsets;
  DWORD end = 0;
  if (!aceOffsets(pAcl, offsets, end)) return fail(ERROR_INVALID_ACL);
  if (dwAceRevision < ACL_REVISION || dwAceRevision > ACL_REVISION_DS) return fail(ERROR_REVISION_MISMATCH);
  if (!pAceList) return fail(ERROR_INVALID_PARAMETER);
  // Count the entries given; they must fill the length exactly.
  const auto* list = static_cast<const BYTE*>(pAceList);
  WORD count = 0;
  for (DWORD at = 0; at < nAceListLength; ++count) {
    // The header has to fit before its size field is read, and then the whole entry before the
    // walk moves on.
    if (at + sizeof(ACE_HEADER) > nAceListLength) return fail(ERROR_INVALID_PARAMETER);
    const WORD size = get16(list + at + 2);
    if (size < sizeof(ACE_HEADER) || at + size > nAceListLength) return fail(ERROR_INVALID_PARAMETER);
    at += size;
  }
  if (end + nAceListLength > pAcl->AclSize) return fail(ERROR_ALLOTTED_SPACE_EXCEEDED);
  // The entries may lie inside the list they go into: copy them out first.
  const std::vector<BYTE> entries(list, list + nAceListLength);
  // An index past the last entry appends.
  const DWORD insertAt = dwStartingAceIndex < offsets.size() ? offsets[dwStartingAceIndex] : end;
  BYTE* base = reinterpret_cast<BYTE*>(pAcl);
  // Opens the gap; the ranges may overlap, hence memmove. With entries at 8 and 32 and the end at
  // 52, inserting 20 bytes at index 1 moves the 20 bytes at 32 to 52 and leaves 32 to 51 for the
  // new entry.
  std::memmove(base + insertAt + nAceListLength, base + insertAt, end - insertAt);
  if (!entries.empty()) std::memcpy(base + insertAt, entries.data(), entries.size());
  pAcl->AceCount = static_cast<WORD>(pAcl->AceCount + count);
  return TRUE;
}

// Leaves an absolute descriptor with no DACL, which grantsOf reads as full access for everyone
// until one is set.
W32API BOOL WINAPI InitializeSecurityDescriptor(PSECURITY_DESCRIPTOR pSecurityDescriptor, DWORD dwRevision) {
  if (zun::injectedFailure("InitializeSecurityDescriptor")) return FALSE;
  if (!pSecurityDescriptor) return fail(ERROR_INVALID_PARAMETER);
  if (dwRevision != SECURITY_DESCRIPTOR_REVISION) return fail(ERROR_UNKNOWN_REVISION);
  *static_cast<SECURITY_DESCRIPTOR*>(pSecurityDescriptor) =
      SECURITY_DESCRIPTOR{SECURITY_DESCRIPTOR_REVISION, 0, 0, nullptr, nullptr, nullptr, nullptr};
  return TRUE;
}

W32API BOOL WINAPI SetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR pSecurityDescriptor, BOOL bDaclPresent, PACL pDacl,
                                             BOOL bDaclDefaulted) {
  if (zun::injectedFailure("SetSecurityDescriptorDacl")) return FALSE;
  auto* sd = static_cast<SECURITY_DESCRIPTOR*>(pSecurityDescriptor);
  if (!sd) return fail(ERROR_INVALID_PARAMETER);
  if (sd->Revision != SECURITY_DESCRIPTOR_REVISION) return fail(ERROR_UNKNOWN_REVISION);
  // A self-relative descriptor holds offsets where this form holds pointers, so a pointer cannot
  // be stored in it.
  if (sd->Control & SE_SELF_RELATIVE) return fail(ERROR_INVALID_SECURITY_DESCR);
  sd->Control = static_cast<WORD>(sd->Control & ~(SE_DACL_PRESENT | SE_DACL_DEFAULTED));
  if (bDaclPresent) {
    sd->Control |= SE_DACL_PRESENT;
    if (bDaclDefaulted) sd->Control |= SE_DACL_DEFAULTED;
    // Only the pointer is kept, so the ACL must outlive the use of the descriptor. A null pointer
    // with bDaclPresent set means access for everyone, unlike an ACL with no entries, which grants
    // nothing.
    sd->Dacl = pDacl;
  } else {
    sd->Dacl = nullptr;
  }
  return TRUE;
}

namespace {

// The POSIX lists a DACL makes for a file or folder: the access list, and
// for a folder the default list that its new files and subfolders take (none
// when no entry is inherited). Null lists and the error when it cannot say.
struct PosixLists {
  acl_t access = nullptr;
  acl_t inherited = nullptr;
  PosixLists() = default;
  // The struct owns both lists and frees them; a copy would free them twice.
  PosixLists(const PosixLists&) = delete;
  PosixLists& operator=(const PosixLists&) = delete;
  ~PosixLists() {
    if (access) acl_free(access);
    if (inherited) acl_free(inherited);
  }
};

DWORD posixListsOf(const SECURITY_DESCRIPTOR* sd, const struct stat& st, PosixLists& lists) {
  Grants own;
  bool found = false;
  // found is not looked at for the object itself: a DACL with no applying entry still makes an
  // access list, one without any permission.
  if (DWORD e = grantsOf(sd, Applies::ToObject, own, found)) return e;
  lists.access = accessListOf(own, st);
  if (!lists.access) return zun::errorFromErrno(errno ? errno : ENOMEM);
  if (!S_ISDIR(st.st_mode)) return ERROR_SUCCESS;  // a file's inheritance flags change nothing
  Grants children;
  if (DWORD e = grantsOf(sd, Applies::ToChildren, children, found)) return e;
  // The default list stays null, which setDefaultList takes as the order to remove the folder's
  // present one.
  if (!found) return ERROR_SUCCESS;
  lists.inherited = accessListOf(children, st);
  if (!lists.inherited) return zun::errorFromErrno(errno ? errno : ENOMEM);
  return ERROR_SUCCESS;
}

// A file system without access lists thus gives the same error as a drive marked so in the
// settings.
DWORD errorOfAclCall(int e) { return e == ENOTSUP ? ERROR_NOT_SUPPORTED : zun::errorFromErrno(e); }

// Sets a folder's default list, or removes it when nothing is inherited.
int setDefaultList(const std::string& path, acl_t inherited) {
  return inherited ? acl_set_file(path.c_str(), ACL_TYPE_DEFAULT, inherited) : acl_delete_def_file(path.c_str());
}

}  // namespace

W32API BOOL WINAPI SetFileSecurityA(LPCSTR lpFileName, SECURITY_INFORMATION SecurityInformation,
                                    PSECURITY_DESCRIPTOR pSecurityDescriptor) {
  if (zun::injectedFailure("SetFileSecurityA")) return FALSE;
  const auto* sd = static_cast<const SECURITY_DESCRIPTOR*>(pSecurityDescriptor);
  if (!sd || sd->Revision != SECURITY_DESCRIPTOR_REVISION || (sd->Control & SE_SELF_RELATIVE)) {
    return fail(ERROR_INVALID_SECURITY_DESCR);
  }
  // Owners, groups and audit lists have no POSIX access-list form.
  if (SecurityInformation & ~DACL_SECURITY_INFORMATION) return fail(ERROR_NOT_SUPPORTED);
  std::optional<std::string> path = zun::linuxPathOf(lpFileName);
  if (!path) return FALSE;
  struct stat st;
  // The owner, group and mode are needed later: they decide which entries get the administrators'
  // grant and whether there is a default list.
  if (stat(path->c_str(), &st) != 0) return fail(zun::errorForPath(*path, errno));
  if (zun::driveWithoutAccessLists(*path)) return fail(ERROR_NOT_SUPPORTED);
  // Reached with no bit set at all, as other bits were refused above; the path has been checked
  // and nothing is changed.
  if (!(SecurityInformation & DACL_SECURITY_INFORMATION)) return TRUE;
  PosixLists lists;
  // Both lists are complete before the path is touched, so an entry that cannot be expressed
  // leaves it unchanged.
  if (DWORD e = posixListsOf(sd, st, lists)) return fail(e);
  // The old access list, put back when the folder's default list cannot be
  // set, so that a failure leaves the folder as it was.
  acl_t old = S_ISDIR(st.st_mode) ? acl_get_file(path->c_str(), ACL_TYPE_ACCESS) : nullptr;
  if (S_ISDIR(st.st_mode) && !old) return fail(errorOfAclCall(errno));
  DWORD error = ERROR_SUCCESS;
  if (acl_set_file(path->c_str(), ACL_TYPE_ACCESS, lists.access) != 0) {
    error = errorOfAclCall(errno);
  } else if (S_ISDIR(st.st_mode) && setDefaultList(*path, lists.inherited) != 0) {
    // Read before the old list is put back, since that call can overwrite errno.
    error = errorOfAclCall(errno);
    acl_set_file(path->c_str(), ACL_TYPE_ACCESS, old);
  }
  if (old) acl_free(old);
  if (error != ERROR_SUCCESS) return fail(error);
  return TRUE;
}

namespace zun {

// True when the settings say the drive of linuxPath keeps no access lists.
bool driveWithoutAccessLists(const std::string& linuxPath) {
  const std::string windows = zun::toWindowsPath(linuxPath);
  if (windows.size() < 2 || windows[1] != ':') return false;
  HKEY key = nullptr;
  const std::string path = std::string(kSettingsKey) + windows[0];
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  DWORD value = 0, size = sizeof value, type = 0;
  const LONG r = RegQueryValueExA(key, kNoAccessListsValue, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(key);
  // Only a nonzero REG_DWORD counts; the text "1" does not switch access lists off.
  return r == ERROR_SUCCESS && type == REG_DWORD && value != 0;
}

}  // namespace zun
