#include <gtest/gtest.h>

#include "InstallTestFiles.h"
#include "framework/Handles.h"
#include "install/guard/FolderOwner.h"

#include <sddl.h>

using namespace installtest;

namespace {

// A descriptor from its text form (owner and access list), freed at the end.
class TDescriptor {
public:
    explicit TDescriptor(const std::wstring& text)
    {
        ::ConvertStringSecurityDescriptorToSecurityDescriptorW(text.c_str(), SDDL_REVISION_1, &FDescriptor, nullptr);
    }
    ~TDescriptor()
    {
        if (FDescriptor) ::LocalFree(FDescriptor);
    }
    PSECURITY_DESCRIPTOR Get() const { return FDescriptor; }

private:
    PSECURITY_DESCRIPTOR FDescriptor = nullptr;
};

struct TSidText {
    explicit TSidText(const wchar_t* text) { ::ConvertStringSidToSidW(text, &Sid); }
    ~TSidText() { ::LocalFree(Sid); }
    PSID Sid = nullptr;
};

// The administrator this run stands for in the cases, and a user of the PC.
constexpr const wchar_t* kRunning = L"S-1-5-21-1-2-3-500";
constexpr const wchar_t* kUser = L"S-1-5-21-1-2-3-1001";

std::wstring TextOf(PSECURITY_DESCRIPTOR descriptor, SECURITY_INFORMATION what)
{
    LPWSTR text = nullptr;
    if (!::ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1, what, &text, nullptr))
        return L"?";
    std::wstring result = text;
    ::LocalFree(text);
    return result;
}

}  // namespace

// Which folders a user could change itself: by owning it, or by an entry of its own that lets
// users delete it, rename it or rewrite its permissions; inherited entries and what only the files
// and folders inside get do not count.
TEST(FolderOwner, AFolderIsTakenOverWhenAUserOwnsItOrMayChangeItItself)
{
    const std::wstring user = kUser;
    struct TCase {
        std::wstring descriptor;
        bool takeOver;
        const char* what;
    } cases[] = {
        {L"O:BAD:(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICIID;0x1200a9;;;BU)(A;ID;0x1301bf;;;AU)(A;OICIIOID;GA;;;AU)",
         false, "made by an administrator under C:\\ (the drive's entries inherited)"},
        {L"O:SYD:(A;OICI;FA;;;SY)", false, "owned by SYSTEM"},
        {L"O:S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464D:(A;OICI;FA;;;BA)", false,
         "owned by TrustedInstaller"},
        {L"O:" + std::wstring(kRunning) + L"D:(A;OICI;FA;;;" + kRunning + L")", false, "owned by the running administrator"},
        {L"O:" + user + L"D:(A;OICI;FA;;;BA)", true, "owned by a user"},
        {L"O:BAD:(A;OICI;FA;;;AU)", true, "full control of Authenticated Users of its own"},
        {L"O:BAD:(A;;GA;;;WD)", true, "GENERIC_ALL for Everyone on the folder itself"},
        {L"O:BAD:(A;OICI;0x1301bf;;;BU)", true, "Modify (with DELETE) for Users on the folder itself"},
        {L"O:BAD:(A;;WD;;;" + user + L")", true, "WRITE_DAC for a user"},
        {L"O:BAD:(A;;WO;;;" + user + L")", true, "WRITE_OWNER for a user"},
        {L"O:BAD:(A;OICI;0x1201bf;;;BU)", false, "Users may write inside but not delete or re-permission the folder"},
        {L"O:BAD:(A;OICIIO;FA;;;AU)(A;;0x1200a9;;;BU)", false, "full control inherit-only: for what lies inside"},
        {L"O:BAD:(A;OICI;FA;;;BA)(D;OICI;0x1;;;BA)", true, "a denial against Administrators"},
        {L"O:BAD:(A;OICI;FA;;;BA)(D;CIIO;FA;;;AU)", true, "a denial below against Authenticated Users"},
        {L"O:BAD:(A;OICI;FA;;;BA)(D;;SD;;;BG)", false, "a denial for Guests only"},
    };
    TSidText running(kRunning);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TDescriptor descriptor(c.descriptor);
        ASSERT_NE(descriptor.Get(), nullptr) << Utf8(c.descriptor);
        const std::wstring reason = FolderTakeOverReason(descriptor.Get(), running.Sid);
        EXPECT_EQ(!reason.empty(), c.takeOver) << Utf8(reason);
    }
    // No access list at all: everybody may do anything.
    SECURITY_DESCRIPTOR open{};
    TSidText administrators(L"S-1-5-32-544");
    ASSERT_TRUE(::InitializeSecurityDescriptor(&open, SECURITY_DESCRIPTOR_REVISION));
    ASSERT_TRUE(::SetSecurityDescriptorOwner(&open, administrators.Sid, FALSE));
    ASSERT_TRUE(::SetSecurityDescriptorDacl(&open, TRUE, nullptr, FALSE));
    EXPECT_NE(FolderTakeOverReason(&open, running.Sid), L"");
}

// The access list a take-over leaves: Administrators and SYSTEM in full, the user's change of the
// folder itself gone, what users get inside the folder (the clinic's data) as it was, the denial
// against administrators gone and other denials kept; and the result passes the judgement.
TEST(FolderOwner, TheTakenOverListKeepsWhatUsersGetInsideAndNothingOnTheFolderItself)
{
    const std::wstring user = kUser;
    TDescriptor before(L"O:" + user + L"D:P(A;OICI;FA;;;" + user + L")(A;OICI;0x1301bf;;;AU)(D;OICI;FA;;;BA)"
                       L"(A;OICIIO;GA;;;CO)(D;;SD;;;BG)(A;;0x1200a9;;;BU)(A;OICIID;FA;;;SY)");
    ASSERT_NE(before.Get(), nullptr);
    TSidText running(kRunning);
    std::vector<BYTE> storage;
    PACL acl = TakenOverAccessList(before.Get(), running.Sid, storage);
    ASSERT_NE(acl, nullptr);
    SECURITY_DESCRIPTOR after{};
    ASSERT_TRUE(::InitializeSecurityDescriptor(&after, SECURITY_DESCRIPTOR_REVISION));
    TSidText administrators(L"S-1-5-32-544");
    ASSERT_TRUE(::SetSecurityDescriptorOwner(&after, administrators.Sid, FALSE));
    ASSERT_TRUE(::SetSecurityDescriptorDacl(&after, TRUE, acl, FALSE));
    EXPECT_EQ(TextOf(&after, DACL_SECURITY_INFORMATION),
              L"D:(D;;SD;;;BG)(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)"
              L"(A;OICIIO;FA;;;" + user + L")(A;;0x1201ff;;;" + user + L")"   // full control inside; on itself no SD, WD, WO
              L"(A;OICIIO;0x1301bf;;;AU)(A;;0x1201bf;;;AU)"                   // Modify inside; on itself without DELETE
              L"(A;OICIIO;GA;;;CO)(A;;0x1200a9;;;BU)");
    EXPECT_EQ(FolderTakeOverReason(&after, running.Sid), L"");
}

// Under Wine the security of files is made up from the Unix owner and mode (the running account
// owns everything, Everyone may read), and what is set is not kept: a folder of the run is not
// taken over, and the take-over through the handle is what Windows is asked to do (accepted).
TEST(FolderOwner, TheEntryPointLooksThroughTheHandleAndNotesATakeOver)
{
    TempFolder root(L"Холтер владелец");
    const std::wstring path = root.Path() + L"Holter";
    TAdminOwnedSecurity security;
    ASSERT_NE(security.Get(), nullptr) << "the tests run with administrator rights";
    ASSERT_TRUE(::CreateDirectoryW(path.c_str(), security.Get())) << ::GetLastError();
    UniqueHandle folder(::CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | SYNCHRONIZE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    ASSERT_TRUE(folder);
    const TFolderTakeOver none = TakeOverFolderIfNeeded(folder.Get(), path);
    EXPECT_FALSE(none.Needed) << Utf8(none.Reason);
    EXPECT_EQ(none.LogLine, L"");

    // As Windows would give it for a folder a user made before the first installation.
    UniqueHandle secure(::CreateFileW(path.c_str(), READ_CONTROL | WRITE_DAC | WRITE_OWNER,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    ASSERT_TRUE(secure);
    TDescriptor users(L"O:" + std::wstring(kUser) + L"D:P(A;OICI;FA;;;" + kUser + L")");
    const TFolderTakeOver taken = TakeOverFolder(secure.Get(), path, users.Get());
    EXPECT_TRUE(taken.Needed);
    EXPECT_TRUE(taken.Done) << Utf8(taken.LogLine);
    EXPECT_EQ(taken.LogLine.find(L"Папку " + path + L" могли изменять пользователи (её владелец - "), 0u)
        << Utf8(taken.LogLine);
    EXPECT_NE(taken.LogLine.find(L"владелец заменён на \"Администраторы\", права доступа к самой папке сброшены к "
                                 L"наследуемым от родительской папки"),
              std::wstring::npos)
        << Utf8(taken.LogLine);
}
