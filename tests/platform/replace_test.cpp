/*
 * Checks that Replace_File swaps a file's contents as a whole or not at all, and that the new file
 * keeps what belonged to the old one: mode, owner, attributes, access list, and a link that leads
 * to it. Failures are provoked in three ways: by injecting one into the k-th counted operation, by
 * file permissions, and by running as another user in a child process. Many cases also list the
 * folder afterwards, since a leftover temporary file would show there. The Windows and POSIX parts
 * each build their own helpers for setting up and reading back permissions.
 */
#include "platform/replace.h"

#include <gtest/gtest.h>

#include "platform/fault.h"
#include "tests/support/testing.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "platform/encoding.h"
#include "platform/error.h"
#include "platform/path.h"

namespace ts = testing_support;
using platform::Op;

TEST(Replace, WritesANewFileAndReplacesAnOldOne) {
  ts::Folder folder;
  EXPECT_TRUE(platform::Replace_File(folder / "new.bin", "fresh"));
  EXPECT_EQ(ts::Read(folder / "new.bin"), "fresh");
  EXPECT_TRUE(platform::Replace_File(folder / "new.bin", "second"));
  EXPECT_EQ(ts::Read(folder / "new.bin"), "second");
  EXPECT_EQ(ts::List(folder.path()), std::vector<std::string>{"new.bin"});
}

TEST(Replace, AFailureAtAnyStepLeavesTheTargetAndNoStrayFile) {
  ts::Fault_Guard guard;
  ts::Folder folder;
  const std::string big(300000, 'n');  // several writes
  int failures = 0;
  // Each round makes the k-th operation fail, until k is past the last one. If a replacement took
  // 6 operations, rounds 1 to 6 would fail and round 7 would succeed with 6 counted, which ends
  // the loop.
  for (int k = 1; k < 50; ++k) {
    // Written before the failure is armed, so that the setup is neither hit nor counted.
    ts::Write(folder / "target", "old contents");
    platform::Fail_Nth(Op::Any, k);
    const bool ok = platform::Replace_File(folder / "target", big);
    const int counted = platform::Operations_Counted();
    // Disarmed before the checks, which go through the platform layer themselves.
    platform::Clear_Failure();
    EXPECT_EQ(ts::List(folder.path()), std::vector<std::string>{"target"}) << "k=" << k;
    if (ok) {
      EXPECT_EQ(ts::Read(folder / "target"), big);
      // Success with k or more operations counted means that the k-th one failed and Replace_File
      // did not report it.
      EXPECT_LT(counted, k) << "a failure that was injected went unnoticed";
      break;
    }
    ++failures;
    EXPECT_EQ(ts::Read(folder / "target"), "old contents") << "k=" << k;
  }
  EXPECT_GE(failures, 4);  // create, at least two writes, flush, rename
}

TEST(Replace, AMissingFolderIsAFailure) {
  ts::Folder folder;
  EXPECT_FALSE(platform::Replace_File(folder / "none\\file", "x"));
}

#ifndef _WIN32
TEST(Replace, ReadOnlyTargetIsRefusedAndModeIsKept) {
  ts::Folder folder;
  ts::Write(folder / "ro", "keep");
  // chmod knows no backslash, so the one that ends folder.path() is cut off and a slash put in its
  // place.
  ASSERT_EQ(chmod((folder.path().substr(0, folder.path().size() - 1) + "/ro").c_str(), 0444), 0);
  // A rename needs write permission on the folder, not on the file it replaces, so this refusal
  // has to come from a look at the target itself.
  EXPECT_FALSE(platform::Replace_File(folder / "ro", "new"));
  EXPECT_EQ(ts::Read(folder / "ro"), "keep");

  ts::Write(folder / "rw", "a");
  const std::string rw = folder.path().substr(0, folder.path().size() - 1) + "/rw";
  ASSERT_EQ(chmod(rw.c_str(), 0640), 0);
  EXPECT_TRUE(platform::Replace_File(folder / "rw", "b"));
  struct stat st;
  ASSERT_EQ(stat(rw.c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also carries.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(Replace, ASymbolicLinkKeepsPointingAtTheReplacedFile) {
  ts::Folder folder;
  const std::string base = folder.path().substr(0, folder.path().size() - 1);
  ts::Make_Folder(folder / "real");
  ts::Write(folder / "real\\data", "old");
  ASSERT_EQ(symlink((base + "/real/data").c_str(), (base + "/link").c_str()), 0);
  // A rename onto the link's own path would put a plain file in place of the link and leave
  // real/data old, so the link has to be followed first.
  EXPECT_TRUE(platform::Replace_File(folder / "link", "new"));
  struct stat st;
  // lstat looks at the link itself, where stat would follow it and report a regular file.
  ASSERT_EQ(lstat((base + "/link").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ts::Read(folder / "real\\data"), "new");
  EXPECT_EQ(ts::List(folder / "real"), std::vector<std::string>{"data"});
}
#endif

#ifdef _WIN32
TEST(Replace, TheTargetsAttributesAreKept) {
  ts::Folder folder;
  ts::Write(folder / "hidden", "old");
  const std::string native = platform::Native_Path(folder / "hidden");
  ASSERT_TRUE(SetFileAttributesA(native.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
  EXPECT_TRUE(platform::Replace_File(folder / "hidden", "new"));
  EXPECT_EQ(ts::Read(folder / "hidden"), "new");
  EXPECT_NE(GetFileAttributesA(native.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
}

namespace {
// The file's DACL as the system gives it, in its binary form.
std::string Dacl_Of(const std::string& path) {
  const std::wstring wide = platform::Wide(platform::Native_Path(path));
  DWORD needed = 0;
  // The first call has no buffer and is expected to fail; it only fills in the size. If the file
  // cannot be queried at all, needed stays 0 and the result is empty.
  GetFileSecurityW(wide.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &needed);
  std::string descriptor(needed, '\0');
  if (needed == 0 ||
      !GetFileSecurityW(wide.c_str(), DACL_SECURITY_INFORMATION, &descriptor[0], needed, &needed)) {
    return "";
  }
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  if (!GetSecurityDescriptorDacl(&descriptor[0], &present, &dacl, &defaulted) || !present ||
      dacl == nullptr) {
    // Kept apart from the empty result, which stands for a failed query.
    return "no DACL";
  }
  // dacl points into descriptor, so its bytes are copied out before that buffer goes away.
  return std::string(reinterpret_cast<const char*>(dacl), dacl->AclSize);
}

// Gives the file a DACL of its own: its owner may read, write and delete
// it, and (with `others_read`) everyone may read it.
bool Set_Own_Dacl(const std::string& path, bool others_read) {
  SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
  PSID everyone = nullptr;
  if (!AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone)) {
    return false;
  }
  // The user's own SID, from the process token.
  HANDLE token = nullptr;
  // Room for the TOKEN_USER structure and for the SID it points to, which the system puts in the
  // same buffer.
  std::string user(256, '\0');
  DWORD length = 0;
  const bool have_user =
      OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token) &&
      GetTokenInformation(token, TokenUser, &user[0], static_cast<DWORD>(user.size()), &length);
  if (token != nullptr) CloseHandle(token);
  if (!have_user) {
    FreeSid(everyone);
    return false;
  }
  // Points into user, which must stay alive and unresized until the entry has been added to the
  // list.
  PSID me = reinterpret_cast<TOKEN_USER*>(&user[0])->User.Sid;
  std::string acl_bytes(1024, '\0');
  PACL acl = reinterpret_cast<PACL>(&acl_bytes[0]);
  bool ok =
      InitializeAcl(acl, static_cast<DWORD>(acl_bytes.size()), ACL_REVISION) &&
      AddAccessAllowedAce(acl, ACL_REVISION, FILE_GENERIC_READ | FILE_GENERIC_WRITE | DELETE, me);
  // Without others_read the list has one entry, with it two, so the two kinds of file differ in
  // their DACLs.
  if (ok && others_read) ok = AddAccessAllowedAce(acl, ACL_REVISION, FILE_GENERIC_READ, everyone);
  SECURITY_DESCRIPTOR descriptor;
  // The descriptor only refers to the list and does not copy it, so acl_bytes must last until
  // SetFileSecurityW has returned.
  ok = ok && InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) &&
       SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE) &&
       SetFileSecurityW(platform::Wide(platform::Native_Path(path)).c_str(),
                        DACL_SECURITY_INFORMATION, &descriptor);
  // Only everyone was allocated by the SID call; me lies in a string and must not be freed here.
  FreeSid(everyone);
  return ok;
}
}  // namespace

// The new copy has the target's DACL, as the system reports it: on Windows
// the one set, under Wine the one of the file's POSIX mode (which must
// therefore be the target's too).
TEST(Replace, TheTargetsSecurityDescriptorIsKept) {
  ts::Folder folder;
  // Two different lists, so that a replacement which gave each new file the same DACL would fail
  // in at least one round.
  for (const bool others_read : {false, true}) {
    const std::string file = folder / (others_read ? "shared" : "private");
    ts::Write(file, "old");
    ASSERT_TRUE(Set_Own_Dacl(file, others_read));
    const std::string before = Dacl_Of(file);
    // An empty text would compare equal to a second failed query and prove nothing.
    ASSERT_FALSE(before.empty());
    EXPECT_TRUE(platform::Replace_File(file, "new")) << platform::Error();
    EXPECT_EQ(ts::Read(file), "new");
    EXPECT_EQ(Dacl_Of(file), before) << (others_read ? "shared" : "private");
  }
}
#else
namespace {
std::string Native(const std::string& path) {
  return platform::Native_Path(path);
}

// Runs Replace_File(target, "new") in a child process under another user;
// gives back its result and reason.
bool Replace_As(uid_t user, const std::string& target, std::string& reason) {
  int out[2];
  EXPECT_EQ(pipe(out), 0);
  // A process that gives up root this way cannot take it back, so the switch happens in a child
  // and the parent stays root for the next case.
  const pid_t child = fork();
  if (child == 0) {
    close(out[0]);
    // The group goes first: after setuid the process no longer has the right to change it. Exit
    // codes 2 and 3 mark a broken setup, 0 and 1 the result of Replace_File.
    if (setgid(user) != 0 || setuid(user) != 0) _exit(2);
    const bool ok = platform::Replace_File(target, "new");
    // The child's memory is its own after the fork, so the reason has to travel back through the
    // pipe.
    const std::string text = platform::Error();
    if (write(out[1], text.data(), text.size()) < 0) _exit(3);
    // _exit skips the exit handlers and buffered output copied from the parent, which would
    // otherwise run or appear twice.
    _exit(ok ? 0 : 1);
  }
  // As long as the parent held this end open, read would never report the end of the data and the
  // loop below would hang.
  close(out[1]);
  reason.clear();
  char buffer[512];
  ssize_t got;
  while ((got = read(out[0], buffer, sizeof buffer)) > 0) reason.append(buffer, got);
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) <= 1) << status;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
}  // namespace

TEST(Replace, OwnerGroupAndModeAreKept) {
  ts::Folder folder;
  ts::Write(folder / "theirs", "old");
  const std::string native = Native(folder / "theirs");
  // The leading 2 is the set-group-ID bit, which would be lost if only the nine permission bits
  // were carried over.
  ASSERT_EQ(chmod(native.c_str(), 02664), 0);
  const bool root = geteuid() == 0;
  if (root) {
    // Giving a file away takes root. Owner and group get different numbers so that mixing them up
    // would show; without root the file keeps the IDs it was created with.
    ASSERT_EQ(chown(native.c_str(), 12345, 23456), 0);
  }
  struct stat before;
  ASSERT_EQ(stat(native.c_str(), &before), 0);
  EXPECT_TRUE(platform::Replace_File(folder / "theirs", "new"));
  EXPECT_EQ(ts::Read(folder / "theirs"), "new");
  struct stat after;
  ASSERT_EQ(stat(native.c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino);  // replaced, not written in place
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
  EXPECT_EQ(after.st_mode & 07777, 02664u);
}

// Who may replace a file: whoever may write both the file and its folder.
TEST(Replace, TheUserMustBeAllowedToWriteTheFileAndItsFolder) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  const uid_t user = 65534;
  struct Case {
    const char* name;
    bool user_owns_folder, user_owns_file;
    bool replaced;
    const char* reason;
  };
  // In the first case the folder's permissions alone would let a rename through, so only a check
  // of the file can refuse it. In the second the file is writable but no new file can be put
  // beside it.
  const Case cases[] = {
      {"the user's folder, another's file", true, false, false, "this user may not write the file"},
      {"another's folder, the user's file", false, true, false, "its folder cannot be written"},
      {"the user's folder and file", true, true, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ts::Folder folder;
    ts::Make_Folder(folder / "game");
    const std::string file = folder / "game\\data";
    ts::Write(file, "old");
    // With write permission for the owner alone, ownership decides the outcome and not the umask
    // of the run.
    ASSERT_EQ(chmod(Native(file).c_str(), 0644), 0);
    if (c.user_owns_folder) {
      ASSERT_EQ(chown(Native(folder / "game").c_str(), user, user), 0);
    }
    if (c.user_owns_file) {
      ASSERT_EQ(chown(Native(file).c_str(), user, user), 0);
    }
    std::string reason;
    EXPECT_EQ(Replace_As(user, file, reason), c.replaced) << reason;
    EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    EXPECT_EQ(ts::Read(file), c.replaced ? "new" : "old");
    EXPECT_EQ(ts::List(folder / "game"), std::vector<std::string>{"data"});
  }
}

// The flush comes before the rename so that the name never leads to bytes not yet on disk after a
// crash, and the folder sync comes last because it makes the rename itself durable.
TEST(Replace, TheFolderIsSyncedAfterTheRename) {
  ts::Folder folder;
  platform::Start_Trace();
  EXPECT_TRUE(platform::Replace_File(folder / "file", "bytes"));
  const std::vector<Op> trace = platform::Take_Trace();
  // With fewer entries, size() - 3 would wrap around to a huge index.
  ASSERT_GE(trace.size(), 3u);
  EXPECT_EQ(trace[trace.size() - 3], Op::Flush);
  EXPECT_EQ(trace[trace.size() - 2], Op::Rename);
  EXPECT_EQ(trace[trace.size() - 1], Op::Sync_Folder);
}
#endif
