// The engine's file helpers, digests, text conversions and runtime environment, on
// real files under Wine.
#include "engine/RuntimeEnvironment.h"

#include "TestFolders.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// Checks the helpers by their effects: files are written into temporary folders, read back or
// hashed, and process variables are set and then inspected. Most failures are expected as an empty
// string or false. Env turns a variable that is not set into "<unset>", so a removed variable can
// be compared like any other value. Variables belong to the whole process, so each test that looks
// at one sets it first. The concurrent test must make the first EnsureVlcRuntimeEnvironment call
// in its process, because later calls leave the variable alone.
std::wstring Env(const wchar_t* name) {
    wchar_t value[1024] = {};
    const DWORD length = GetEnvironmentVariableW(name, value, 1024);
    // The returned length leaves out the terminator, and 0 stands for a missing variable as well
    // as an empty one.
    return length == 0 ? L"<unset>" : std::wstring(value, length);
}

TEST(RuntimeEnvironment, FileContainsTextFindsTokensAcrossBlocks) {
    z9test::TempFolder folder;
    const std::string token = "Q9_RGB16_FLOAT";
    // First byte of the token is the last byte of the first 64 KiB block.
    std::string bytes(65535, 'x');
    // The 14-byte token starts at offset 65535, so one byte falls in the first block and 13 in the
    // second. A search that looks at each block alone would miss it.
    bytes += token + std::string(70000, 'y');
    ASSERT_TRUE(z9test::WriteFileBytes(folder.File(L"straddle.bin"), bytes));
    EXPECT_TRUE(FileContainsText(folder.File(L"straddle.bin"), token));
    // An empty token counts as absent, although a plain string search would find it at offset 0.
    EXPECT_FALSE(FileContainsText(folder.File(L"straddle.bin"), ""));
    EXPECT_FALSE(FileContainsText(folder.File(L"straddle.bin"), "q9_rgb16_float"));

    // The file ends after the first 8 bytes of the token; a partial match at the end must not
    // count.
    ASSERT_TRUE(z9test::WriteFileBytes(folder.File(L"short.bin"), "Q9_RGB16"));
    EXPECT_FALSE(FileContainsText(folder.File(L"short.bin"), token));
    EXPECT_FALSE(FileContainsText(folder.File(L"missing.bin"), token));
}

TEST(RuntimeEnvironment, Sha256MatchesTheStandardDigests) {
    // Fixed digests anchor Sha256TextHex first, because the file hashes below are checked against
    // it.
    EXPECT_EQ(Sha256TextHex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(Sha256TextHex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");

    z9test::TempFolder folder;
    std::string big(200000, '\0');
    // The cast wraps at 256, so the data runs through every byte value, zero and line endings
    // included. A read that stops at a zero or translates line ends would change the digest.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
    ASSERT_TRUE(z9test::WriteFileBytes(folder.File(L"big.bin"), big));
    EXPECT_EQ(Sha256FileHex(folder.File(L"big.bin")), Sha256TextHex(big));
    EXPECT_EQ(Sha256FileHex(folder.File(L"missing.bin")), "");

    EXPECT_EQ(DigestPrefix16(Sha256TextHex("abc")), L"ba7816bf8f01cfea");
    // With 15 digits, one too few, the result is empty and not a shorter prefix.
    EXPECT_EQ(DigestPrefix16("0123456789abcde"), L"");
}

TEST(RuntimeEnvironment, Sha256FileHexRefusesAFileOpenForWriting) {
    z9test::TempFolder folder;
    ASSERT_TRUE(z9test::WriteFileBytes(folder.File(L"locked.dll"), "bytes"));
    // The writer shares both reading and writing, so the refusal has to come from the share mode
    // that Sha256FileHex itself asks for.
    HANDLE writer = CreateFileW(folder.File(L"locked.dll").c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    EXPECT_EQ(Sha256FileHex(folder.File(L"locked.dll")), "");
    CloseHandle(writer);
    EXPECT_EQ(Sha256FileHex(folder.File(L"locked.dll")), Sha256TextHex("bytes"));
}

TEST(RuntimeEnvironment, TextConversionsAreStrict) {
    // The literal is split because the following "e" is a hex digit and would be taken into the
    // escape before it.
    EXPECT_EQ(WideFromUtf8("Gr\xC3\xBC\xC3\x9F"
                           "e \xE2\x82\xAC"),
              L"Gr\u00FC\u00DFe \u20AC");
    EXPECT_EQ(WideFromUtf8(nullptr), L"");
    EXPECT_EQ(WideFromUtf8(""), L"");
    EXPECT_EQ(WideFromUtf8("abc\xE2\x82"), L"");  // cut sequence: nothing, not "abc"
    EXPECT_EQ(WideFromUtf8("\xFF"), L"");

    // U+1F3AC is a surrogate pair in UTF-16 and has to come out as one four-byte sequence, not as
    // two three-byte ones.
    EXPECT_EQ(WideToUtf8(L"C:\\Vid\u00E9os\\\U0001F3AC.mkv"), "C:\\Vid\xC3\xA9os\\\xF0\x9F\x8E\xAC.mkv");
    EXPECT_EQ(WideToUtf8(L""), "");
    // A high surrogate with no partner empties the whole result, including the valid letters
    // around it.
    EXPECT_EQ(WideToUtf8(std::wstring(L"a\xD800"
                                      L"b")),
              "");
}

TEST(RuntimeEnvironment, ParentFolderKeepsTheRootSeparator) {
    EXPECT_EQ(ParentFolderOf(L"C:\\Program Files\\Z9\\Z9IzevaVuvida.exe"), L"C:\\Program Files\\Z9");
    // The separator stays here because "C:" alone means the current directory of that drive, not
    // its root.
    EXPECT_EQ(ParentFolderOf(L"C:\\Z9IzevaVuvida.exe"), L"C:\\");
    EXPECT_EQ(ParentFolderOf(L"C:\\a\\\\b.exe"), L"C:\\a");
    EXPECT_EQ(ParentFolderOf(L"\\\\server\\share\\b.exe"), L"\\\\server\\share");
    EXPECT_EQ(ParentFolderOf(L"b.exe"), L"");
}

TEST(RuntimeEnvironment, ExecutableDirectoryIsTheProgramFolder) {
    EXPECT_EQ(GetExecutableDirectory(), z9test::ProgramFolder());
}

// An inherited VLC_PLUGIN_PATH / VLC_DATA_PATH never stands: the folder beside the
// program wins, and without one the variable is removed.
TEST(RuntimeEnvironment, PluginAndDataFoldersReplaceInheritedValues) {
    z9test::TempFolder program;
    ASSERT_TRUE(CreateDirectoryW(program.File(L"plugins").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(program.File(L"data").c_str(), nullptr));
    SetEnvironmentVariableW(L"VLC_PLUGIN_PATH", L"C:\\attacker\\plugins");
    SetEnvironmentVariableW(L"VLC_DATA_PATH", L"C:\\attacker\\data");
    PrepareVlcRuntimeEnvironmentIn(program.Path());
    EXPECT_EQ(Env(L"VLC_PLUGIN_PATH"), program.File(L"plugins"));
    EXPECT_EQ(Env(L"VLC_DATA_PATH"), program.File(L"data"));

    z9test::TempFolder bare;
    // The two names fail in different ways: "plugins" exists but is a file, and "data" does not
    // exist at all. A check for mere existence would accept the first.
    ASSERT_TRUE(z9test::WriteFileBytes(bare.File(L"plugins"), "a file, not a folder"));
    SetEnvironmentVariableW(L"VLC_PLUGIN_PATH", L"C:\\attacker\\plugins");
    SetEnvironmentVariableW(L"VLC_DATA_PATH", L"C:\\attacker\\data");
    PrepareVlcRuntimeEnvironmentIn(bare.Path());
    EXPECT_EQ(Env(L"VLC_PLUGIN_PATH"), L"<unset>");
    EXPECT_EQ(Env(L"VLC_DATA_PATH"), L"<unset>");
}

TEST(RuntimeEnvironment, EnsureRunsTheSetUpOnceForConcurrentCallers) {
    SetEnvironmentVariableW(L"VLC_PLUGIN_PATH", L"C:\\inherited");
    std::vector<std::thread> callers;
    for (int i = 0; i < 8; ++i) callers.emplace_back(EnsureVlcRuntimeEnvironment);
    for (std::thread& caller : callers) caller.join();
    // All threads are joined before this read, so it sees the finished set-up whichever thread ran
    // it.
    EXPECT_EQ(Env(L"VLC_PLUGIN_PATH"), z9test::ProgramFolder() + L"\\plugins");

    // Later calls do not repeat it.
    SetEnvironmentVariableW(L"VLC_PLUGIN_PATH", L"C:\\changed later");
    EnsureVlcRuntimeEnvironment();
    EXPECT_EQ(Env(L"VLC_PLUGIN_PATH"), L"C:\\changed later");
}

}  // namespace
