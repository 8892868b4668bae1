// Security: privileges as root and as a plain user, account SIDs, access
// lists built entry by entry, and the file access list that getfacl shows
// after SetFileSecurityA.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "registry_helpers.h"
#include "w32base/w32base.h"

namespace {

std::string lin(const std::string& name) { return regtest::home() + "/drive_c/" + name; }

// The output of a command run without a shell.
std::string output(std::vector<std::string> args) {
  // Runs args[0] in a forked child and collects its standard output through a pipe; standard error
  // is left alone. The exit status is not reported, so a command that cannot be started gives an
  // empty string, as does a failed pipe.
  int fds[2];
  if (pipe(fds) != 0) return "";
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    close(fds[0]);
    close(fds[1]);
    // execvp wants a null-terminated array of mutable char pointers. They point into args, which
    // is taken by value, so the strings can be handed over without a cast and live until the exec.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    // Reached only if execvp fails. _exit skips the exit handlers and stdio buffers inherited from
    // the test process, which exit would run and flush a second time.
    _exit(127);
  }
  // The parent has to drop its own write end, or read would never see end of file and the loop
  // below would hang.
  close(fds[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  // Waiting comes after the pipe is drained: a child that fills the pipe blocks until someone
  // reads, so waiting first could deadlock. The wait also reaps the child.
  waitpid(pid, &status, 0);
  return text;
}

// Without the header the output holds no file, owner or group names, so it can be compared as a
// whole string. It ends in an empty line, hence the double newline in the expected texts.
std::string getfacl(const std::string& path) { return output({"getfacl", "--omit-header", "--absolute-names", path}); }

// The SID of an account, looked up with the sizing call first.
std::vector<BYTE> sidOf(const char* account) {
  // With null buffers and zero sizes the first call has to fail, but it leaves the needed sizes in
  // sidSize and domainSize for the second. The domain name is fetched only because the call wants
  // a buffer for it, and is then dropped.
  DWORD sidSize = 0, domainSize = 0;
  SID_NAME_USE use;
  EXPECT_FALSE(LookupAccountNameA(nullptr, account, nullptr, &sidSize, nullptr, &domainSize, &use));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  std::vector<BYTE> sid(sidSize);
  std::string domain(domainSize, '\0');
  EXPECT_TRUE(LookupAccountNameA(nullptr, account, sid.data(), &sidSize, domain.data(), &domainSize, &use)) << account;
  return sid;
}

// Keeps the list together with the descriptor that points to it. SetSecurityDescriptorDacl stores
// a pointer and not a copy, so aclBytes must neither be resized nor go away while sd is in use.
struct Descriptor {
  std::vector<BYTE> aclBytes;
  SECURITY_DESCRIPTOR sd{};
};

// A descriptor whose DACL allows each (account, mask) in turn.
void build(Descriptor& d, const std::vector<std::pair<const char*, DWORD>>& entries) {
  // Two passes are needed because InitializeAcl wants the final size: the first looks up and
  // measures the SIDs, the second adds the entries. ASSERT_TRUE works only in functions returning
  // void, so the result goes out through d; a failure ends build but not the calling test.
  std::vector<std::vector<BYTE>> sids;
  DWORD size = sizeof(ACL);
  for (const auto& [account, mask] : entries) {
    sids.push_back(sidOf(account));
    // SidStart, the last DWORD of ACCESS_ALLOWED_ACE, is already the start of the SID and must not
    // be counted twice. Administrators has a 16-byte SID and takes 12 - 4 + 16 = 24 bytes,
    // Everyone a 12-byte one and takes 20; with the 8-byte ACL header the two make a list of 52
    // bytes.
    size += sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + GetLengthSid(sids.back().data());
  }
  d.aclBytes.assign(size, 0);
  auto* acl = reinterpret_cast<PACL>(d.aclBytes.data());
  ASSERT_TRUE(InitializeAcl(acl, size, ACL_REVISION));
  for (size_t i = 0; i < entries.size(); ++i) {
    ASSERT_TRUE(AddAccessAllowedAce(acl, ACL_REVISION, entries[i].second, sids[i].data()));
  }
  ASSERT_TRUE(InitializeSecurityDescriptor(&d.sd, SECURITY_DESCRIPTOR_REVISION));
  ASSERT_TRUE(SetSecurityDescriptorDacl(&d.sd, TRUE, acl, FALSE));
}

TEST(Security, AccountsHaveTheirWellKnownSids) {
  const std::vector<BYTE> administrators = sidOf("Administrators");
  // Revision 1, two subauthorities, authority 5, then 32 and 0x220 = 544 in little-endian order:
  // S-1-5-32-544. Everyone below is S-1-1-0, found here by a lower-case name.
  EXPECT_EQ(administrators, (std::vector<BYTE>{1, 2, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0, 0x20, 0x02, 0, 0}));
  EXPECT_EQ(sidOf("everyone"), (std::vector<BYTE>{1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0}));
  DWORD sidSize = 64, domainSize = 32;
  BYTE sid[64];
  char domain[32];
  SID_NAME_USE use = SidTypeUnknown;
  ASSERT_TRUE(LookupAccountNameA(nullptr, "BUILTIN\\Administrators", sid, &sidSize, domain, &domainSize, &use));
  EXPECT_STREQ(domain, "BUILTIN");
  // On success the size is the length without the terminating null: BUILTIN has 7 characters.
  EXPECT_EQ(domainSize, 7u);
  EXPECT_EQ(use, SidTypeAlias);
  EXPECT_TRUE(EqualSid(sid, const_cast<BYTE*>(administrators.data())));
  EXPECT_FALSE(LookupAccountNameA(nullptr, "SomebodyElse", sid, &sidSize, domain, &domainSize, &use));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NONE_MAPPED));
}

TEST(Security, AccessListsAreBuiltEntryByEntryWithinTheirSize) {
  Descriptor d;
  build(d, {{"Administrators", GENERIC_ALL}, {"Everyone", GENERIC_READ}});
  auto* acl = reinterpret_cast<PACL>(d.aclBytes.data());
  EXPECT_EQ(acl->AceCount, 2);
  EXPECT_EQ(acl->AclSize, d.aclBytes.size());
  void* ace = nullptr;
  ASSERT_TRUE(GetAce(acl, 1, &ace));
  auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
  EXPECT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
  // The 8 bytes of header and mask, then the 12-byte SID of Everyone.
  EXPECT_EQ(allowed->Header.AceSize, 8 + 12);
  EXPECT_EQ(allowed->Mask, GENERIC_READ);
  EXPECT_EQ(GetLengthSid(&allowed->SidStart), 12u);
  EXPECT_FALSE(GetAce(acl, 2, &ace));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  const std::vector<BYTE> everyone = sidOf("Everyone");
  // build sized the list for exactly two entries, so a third finds no room. The refused call must
  // leave the count as it was.
  EXPECT_FALSE(AddAccessAllowedAce(acl, ACL_REVISION, GENERIC_READ, const_cast<BYTE*>(everyone.data())));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALLOTTED_SPACE_EXCEEDED));
  EXPECT_EQ(acl->AceCount, 2);

  // Four bytes cannot hold even the 8-byte ACL header.
  BYTE small[4];
  EXPECT_FALSE(InitializeAcl(reinterpret_cast<PACL>(small), sizeof small, ACL_REVISION));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  SECURITY_DESCRIPTOR sd;
  EXPECT_FALSE(InitializeSecurityDescriptor(&sd, 2));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_UNKNOWN_REVISION));
}

// What getfacl shows for what SetFileSecurityA set, for a file of ours: the
// owner and group entries carry Everyone's grant (and Administrators' for
// root), the named entries the Administrators' grant.
TEST(Security, GetfaclShowsTheAccessListThatSetFileSecuritySet) {
  ASSERT_NE(getgrnam("adm"), nullptr) << "the system has a group adm";
  regtest::writeFile(lin("secured.txt"), "s");
  struct stat st;
  ASSERT_EQ(stat(lin("secured.txt").c_str(), &st), 0);
  // If root owns the file, the owner entry also gets the Administrators' GENERIC_ALL and shows
  // rwx; for another owner only Everyone's GENERIC_READ counts and it shows r--.
  const std::string owner = st.st_uid == 0 ? "rwx" : "r--";
  // The mask line appears only beside named entries and is the union of these and the owning
  // group: r-- for the group with rwx for root and adm gives rwx. An Everyone-only list has no
  // named entries and so no mask. The last case is a DACL that is present but empty, which grants
  // nothing.
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, DWORD>> entries;
    std::string shown;
  } cases[] = {
      {"administrators and everyone",
       {{"Administrators", GENERIC_ALL}, {"Everyone", GENERIC_READ}},
       "user::" + owner + "\nuser:root:rwx\ngroup::r--\ngroup:adm:rwx\nmask::rwx\nother::r--\n\n"},
      {"everyone reads and writes",
       {{"Everyone", FILE_READ_DATA | FILE_WRITE_DATA}},
       "user::rw-\ngroup::rw-\nother::rw-\n\n"},
      {"administrators only",
       {{"Administrators", FILE_GENERIC_READ | FILE_GENERIC_WRITE}},
       "user::" + std::string(st.st_uid == 0 ? "rw-" : "---") +
           "\nuser:root:rw-\ngroup::---\ngroup:adm:rw-\nmask::rw-\nother::---\n\n"},
      {"nobody", {}, "user::---\ngroup::---\nother::---\n\n"},
  };
  for (const Case& c : cases) {
    Descriptor d;
    build(d, c.entries);
    ASSERT_TRUE(SetFileSecurityA("C:\\secured.txt", DACL_SECURITY_INFORMATION, &d.sd)) << c.what << GetLastError();
    EXPECT_EQ(getfacl(lin("secured.txt")), c.shown) << c.what;
  }
  // No DACL at all is access for everyone.
  SECURITY_DESCRIPTOR open;
  // The DACL is marked present but its pointer is null. That is the opposite of the empty list in
  // the case above: full access instead of none.
  InitializeSecurityDescriptor(&open, SECURITY_DESCRIPTOR_REVISION);
  SetSecurityDescriptorDacl(&open, TRUE, nullptr, FALSE);
  ASSERT_TRUE(SetFileSecurityA("C:\\secured.txt", DACL_SECURITY_INFORMATION, &open));
  EXPECT_EQ(getfacl(lin("secured.txt")), "user::rwx\ngroup::rwx\nother::rwx\n\n");
}

TEST(Security, ADriveWithoutAccessListsRefusesThemAndTheFileKeepsItsModes) {
  // The drive and its setting go with the test: a later test of the same
  // process would find drive D configured.
  struct DriveD {
    // Being a destructor, this also runs when an ASSERT leaves the test early.
    ~DriveD() {
      RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Zun\\Layer\\Drives\\D");
      std::error_code ignored;
      std::filesystem::remove_all(regtest::home() + "/drive_d", ignored);
    }
  } driveD;
  mkdir((regtest::home() + "/drive_d").c_str(), 0755);
  const std::string file = regtest::home() + "/drive_d/plain.txt";
  regtest::writeFile(file, "p");
  // chmod is not subject to the umask, so the mode is exactly 0640 whatever the environment, and
  // the comparison after the refused call is exact.
  chmod(file.c_str(), 0640);
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Zun\\Layer\\Drives\\D", &key), ERROR_SUCCESS);
  const DWORD on = 1;
  RegSetValueExA(key, "NoAccessLists", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&on), sizeof on);
  RegCloseKey(key);
  Descriptor d;
  // Applied, this grant would turn the mode into rwx for everybody, so an unchanged 0640 shows
  // that the refused call touched nothing.
  build(d, {{"Everyone", GENERIC_ALL}});
  EXPECT_FALSE(SetFileSecurityA("D:\\plain.txt", DACL_SECURITY_INFORMATION, &d.sd));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
  struct stat st;
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // The volume answers as a file system without access lists.
  char system[16];
  DWORD flags = 0;
  ASSERT_TRUE(GetVolumeInformationA("D:\\", nullptr, 0, nullptr, nullptr, &flags, system, sizeof system));
  EXPECT_STREQ(system, "FAT32");
  EXPECT_EQ(flags & FILE_PERSISTENT_ACLS, 0u);
  // Drive C, which has no such setting, serves as the counterpart: the same flag must be set
  // there.
  ASSERT_TRUE(GetVolumeInformationA("C:\\", nullptr, 0, nullptr, nullptr, &flags, system, sizeof system));
  EXPECT_NE(flags & FILE_PERSISTENT_ACLS, 0u);

  EXPECT_FALSE(SetFileSecurityA("C:\\missing.txt", DACL_SECURITY_INFORMATION, &d.sd));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  regtest::writeFile(lin("owned.txt"), "o");
  // Only the kind of information differs from the calls that succeed on drive C: setting the owner
  // is refused as not supported.
  EXPECT_FALSE(SetFileSecurityA("C:\\owned.txt", OWNER_SECURITY_INFORMATION, &d.sd));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
}

// AddAce inserts whole entries at an index, also a copy of an entry of the
// same list, and appends at MAXDWORD or past the end.
TEST(Security, AddAceInsertsEntriesAtTheirIndex) {
  Descriptor d;
  build(d, {{"Administrators", GENERIC_ALL}, {"Everyone", GENERIC_READ}});
  // The list is copied into a larger buffer, with space for two more 20-byte entries and one of
  // 24: 52 + 64 = 116 bytes. The resize must come before acl is taken, as it may move the bytes.
  std::vector<BYTE> room(d.aclBytes);
  room.resize(room.size() + 2 * 20 + 24);
  auto* acl = reinterpret_cast<PACL>(room.data());
  // The room left is judged by AclSize and not by the buffer, so the header has to be told of the
  // growth.
  acl->AclSize = static_cast<WORD>(room.size());
  const auto maskAt = [&](DWORD i) {
    void* ace = nullptr;
    EXPECT_TRUE(GetAce(acl, i, &ace));
    return ace ? static_cast<ACCESS_ALLOWED_ACE*>(ace)->Mask : 0;
  };
  void* everyone = nullptr;
  ASSERT_TRUE(GetAce(acl, 1, &everyone));
  // The mask is changed before the copy, so the old entry and its copy both carry GENERIC_EXECUTE
  // and can be told from the GENERIC_READ that build wrote.
  static_cast<ACCESS_ALLOWED_ACE*>(everyone)->Mask = GENERIC_EXECUTE;
  // The source lies exactly where the new entry goes, so making room shifts the bytes being
  // copied. Both entries must come out whole, which the masks at 1 and 2 check.
  ASSERT_TRUE(AddAce(acl, ACL_REVISION, 1, everyone, static_cast<ACE_HEADER*>(everyone)->AceSize));
  ASSERT_EQ(acl->AceCount, 3);
  EXPECT_EQ(maskAt(0), static_cast<DWORD>(GENERIC_ALL));
  EXPECT_EQ(maskAt(1), static_cast<DWORD>(GENERIC_EXECUTE));
  EXPECT_EQ(maskAt(2), static_cast<DWORD>(GENERIC_EXECUTE));
  void* first = nullptr;
  ASSERT_TRUE(GetAce(acl, 0, &first));
  // 24 is the full size of the Administrators' entry. Appending it brings the used bytes to 52 +
  // 20 + 24 = 96 of 116; the 20 left are too few for the same entry again.
  ASSERT_TRUE(AddAce(acl, ACL_REVISION, MAXDWORD, first, 24));
  EXPECT_EQ(maskAt(3), static_cast<DWORD>(GENERIC_ALL));
  EXPECT_FALSE(AddAce(acl, ACL_REVISION, 0, first, 24)) << "no room left";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALLOTTED_SPACE_EXCEEDED));
  // The entry's own header says 24 bytes, so 23 would cut it. Even 23 would not fit in the
  // remaining 20, so the expected error also fixes the order: the length is checked before the
  // room.
  EXPECT_FALSE(AddAce(acl, ACL_REVISION, 0, first, 23)) << "a length that cuts an entry";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(acl->AceCount, 4);
}

// A folder's inheritable entries become its default list, which files made
// in it later take; an entry that only children inherit goes there alone. On
// a file the inheritance flags change nothing.
TEST(Security, AFoldersInheritableEntriesBecomeItsDefaultList) {
  ASSERT_NE(getgrnam("adm"), nullptr) << "the system has a group adm";
  const std::string folder = lin("inheriting");
  mkdir(folder.c_str(), 0755);
  // AddAccessAllowedAce takes no inheritance flags, so they are written into the finished entries,
  // flags[i] to entry i. There may not be more flags than entries, or GetAce fails.
  const auto flagged = [](Descriptor& d, const std::vector<BYTE>& flags) {
    auto* acl = reinterpret_cast<PACL>(d.aclBytes.data());
    for (DWORD i = 0; i < flags.size(); ++i) {
      void* ace = nullptr;
      ASSERT_TRUE(GetAce(acl, i, &ace));
      static_cast<ACE_HEADER*>(ace)->AceFlags = flags[i];
    }
  };
  // access is the folder's own list, inherited its default list. The cases run in order on one
  // folder: the last follows one that left a default list, so its empty text also shows that the
  // old list is removed.
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, DWORD>> entries;
    std::vector<BYTE> flags;
    std::string access, inherited;
  } cases[] = {
      {"everyone inherits to files and folders",
       {{"Everyone", GENERIC_READ | GENERIC_EXECUTE}},
       {OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE},
       "user::r-x\ngroup::r-x\nother::r-x\n\n",
       "user::r-x\ngroup::r-x\nother::r-x\n\n"},
      {"administrators for the folder, everyone for its children only",
       {{"Administrators", GENERIC_ALL}, {"Everyone", GENERIC_READ}},
       {0, OBJECT_INHERIT_ACE | INHERIT_ONLY_ACE},
       "user::rwx\nuser:root:rwx\ngroup::---\ngroup:adm:rwx\nmask::rwx\nother::---\n\n",
       "user::r--\ngroup::r--\nother::r--\n\n"},
      {"nothing inherited: no default list",
       {{"Everyone", GENERIC_ALL}},
       {0},
       "user::rwx\ngroup::rwx\nother::rwx\n\n",
       ""},
  };
  for (const Case& c : cases) {
    Descriptor d;
    build(d, c.entries);
    flagged(d, c.flags);
    ASSERT_TRUE(SetFileSecurityA("C:\\inheriting", DACL_SECURITY_INFORMATION, &d.sd)) << c.what << GetLastError();
    // The access texts assume a folder owned by root: in the second case the owner's rwx comes
    // from the Administrators' grant alone.
    if (geteuid() == 0) {
      EXPECT_EQ(output({"getfacl", "--omit-header", "--absolute-names", "-a", folder}), c.access) << c.what;
    }
    EXPECT_EQ(output({"getfacl", "--omit-header", "--absolute-names", "-d", folder}), c.inherited) << c.what;
  }
  // A file made in a folder with a default list takes it.
  Descriptor d;
  build(d, {{"Everyone", GENERIC_READ}});
  flagged(d, {OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE});
  ASSERT_TRUE(SetFileSecurityA("C:\\inheriting", DACL_SECURITY_INFORMATION, &d.sd));
  // CREATE_NEW fails if the file exists, so one left by an earlier run has to go first.
  unlink((folder + "/new.txt").c_str());
  HANDLE file = CreateFileA("C:\\inheriting\\new.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  CloseHandle(file);
  EXPECT_EQ(getfacl(folder + "/new.txt"), "user::r--\ngroup::r--\nother::r--\n\n");
  // On a file, object inheritance is no part of the file's own list.
  regtest::writeFile(lin("flagged.txt"), "f");
  // d still carries the inheritance flags from the folder, yet the file must show the plain r--
  // grant.
  ASSERT_TRUE(SetFileSecurityA("C:\\flagged.txt", DACL_SECURITY_INFORMATION, &d.sd));
  EXPECT_EQ(getfacl(lin("flagged.txt")), "user::r--\ngroup::r--\nother::r--\n\n");
}

TEST(Security, PrivilegesOfRootAndOfAPlainUser) {
  LUID shutdown{}, changeNotify{};
  ASSERT_TRUE(LookupPrivilegeValueA(nullptr, SE_SHUTDOWN_NAME, &shutdown));
  // The lower-case spelling checks that privilege names are matched without regard to case.
  ASSERT_TRUE(LookupPrivilegeValueA(nullptr, "sechangenotifyprivilege", &changeNotify));
  EXPECT_EQ(shutdown.LowPart, 19u);
  EXPECT_EQ(changeNotify.LowPart, 23u);
  LUID unknown;
  EXPECT_FALSE(LookupPrivilegeValueA(nullptr, "SeMadeUpPrivilege", &unknown));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_SUCH_PRIVILEGE));

  HANDLE token = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token));
  TOKEN_PRIVILEGES wanted{1, {{shutdown, SE_PRIVILEGE_ENABLED}}};
  TOKEN_PRIVILEGES previous{};
  DWORD length = 0;
  // AdjustTokenPrivileges returns TRUE even when it could not assign everything, and only the last
  // error tells the difference. The preset value proves that the call writes it on full success
  // too.
  SetLastError(12345);
  ASSERT_TRUE(AdjustTokenPrivileges(token, FALSE, &wanted, sizeof previous, &previous, &length));
  if (geteuid() == 0) {
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS)) << "root holds every privilege";
    EXPECT_EQ(previous.PrivilegeCount, 1u);
    EXPECT_EQ(previous.Privileges[0].Attributes, 0u) << "it was off before";
  } else {
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ALL_ASSIGNED));
  }
  // The privilege is the process's: put back what it was, so that a later
  // run in this process finds it off again.
  if (geteuid() == 0) {
    TOKEN_PRIVILEGES enabled{};
    // previous holds the shutdown privilege with attributes 0, so passing it back switches the
    // privilege off. enabled receives the state just before that, which confirms that the first
    // call had switched it on.
    ASSERT_TRUE(AdjustTokenPrivileges(token, FALSE, &previous, sizeof enabled, &enabled, &length));
    EXPECT_EQ(enabled.Privileges[0].Attributes, static_cast<DWORD>(SE_PRIVILEGE_ENABLED)) << "it was on";
  }
  HANDLE queryOnly = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &queryOnly));
  // The request is the same as before; only the missing TOKEN_ADJUST_PRIVILEGES right on this
  // handle makes it fail.
  EXPECT_FALSE(AdjustTokenPrivileges(queryOnly, FALSE, &wanted, 0, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  CloseHandle(queryOnly);
  CloseHandle(token);

  // A plain user (nobody) holds only SeChangeNotifyPrivilege.
  if (geteuid() != 0) GTEST_SKIP() << "dropping to another user needs root";
  // The last number on each line is an error code: 1300 is ERROR_NOT_ALL_ASSIGNED, for the
  // shutdown privilege a plain user lacks, and 0 is ERROR_SUCCESS.
  EXPECT_EQ(output({ZUN_TEST_OUT_DIR "/w32base_child_security", SE_SHUTDOWN_NAME, SE_CHANGE_NOTIFY_NAME}),
            "SeShutdownPrivilege 1 1300\nSeChangeNotifyPrivilege 1 0\n");
}

}  // namespace
