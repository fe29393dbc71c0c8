/*
 * Prepares the process for libVLC, finds module folders, and supplies the file-scan, digest and
 * text-conversion helpers. EnsureVlcRuntimeEnvironment runs the preparation once: it reads the
 * program's path, cuts it to the folder, and sets the DLL search and two VLC variables from what
 * exists there. Both SHA-256 functions feed the same wrapper over the Windows CryptoAPI, and
 * DigestPrefix16 shortens their output. Failures come back as false or an empty string, so callers
 * must read empty as "no answer".
 */
#include "engine/RuntimeEnvironment.h"

#include "common/UniqueHandle.h"

#include <windows.h>
#include <wincrypt.h>

#include <new>
#include <vector>

namespace {

constexpr DWORD kMaxModulePath = 32768;
constexpr DWORD kBlockSize = 65536;

// Owns one CryptoAPI provider and one hash made on it. Check Valid before Add or Hex: a failed
// constructor leaves Hash at 0 and does not throw.
class Sha256Hash {
public:
    Sha256Hash() {
        // CRYPT_VERIFYCONTEXT opens the provider without a stored key container, which plain
        // hashing does not need.
        if (CryptAcquireContextW(&Provider, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT | CRYPT_SILENT)) {
            if (!CryptCreateHash(Provider, CALG_SHA_256, 0, 0, &Hash)) Hash = 0;
        } else {
            Provider = 0;
        }
    }
    ~Sha256Hash() {
        // The hash was created on the provider, so it goes first.
        if (Hash != 0) CryptDestroyHash(Hash);
        if (Provider != 0) CryptReleaseContext(Provider, 0);
    }
    // A copy would destroy the same two handles a second time.
    Sha256Hash(const Sha256Hash&) = delete;
    Sha256Hash& operator=(const Sha256Hash&) = delete;

    bool Valid() const { return Hash != 0; }
    bool Add(const void* bytes, DWORD size) {
        return CryptHashData(Hash, static_cast<const BYTE*>(bytes), size, 0) != FALSE;
    }
    // Reading HP_HASHVAL finishes the hash, so no Add may follow. Each byte gives two digits, high
    // half first: 0xA7 becomes "a7".
    std::string Hex() {
        BYTE digest[32];
        DWORD size = sizeof digest;
        if (!CryptGetHashParam(Hash, HP_HASHVAL, digest, &size, 0) || size != sizeof digest) return {};
        static const char kDigits[] = "0123456789abcdef";
        std::string hex;
        hex.reserve(64);
        for (BYTE b : digest) {
            hex.push_back(kDigits[b >> 4]);
            hex.push_back(kDigits[b & 0x0F]);
        }
        return hex;
    }

private:
    HCRYPTPROV Provider = 0;
    HCRYPTHASH Hash = 0;
};

// CreateFileW opens a folder only with FILE_FLAG_BACKUP_SEMANTICS; without it every folder would
// count as missing.
bool IsDirectory(const std::wstring& path) {
    // Opening follows links, so the kind is the target's: a dangling folder link does not
    // open and counts as no folder, like a file or any other error.
    UniqueHandle folder(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    return folder && GetFileInformationByHandle(folder.Get(), &info) &&
           (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::wstring JoinPath(const std::wstring& folder, const wchar_t* name) {
    // A root already ends in its separator: "C:\" and "data" give "C:\data".
    if (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) return folder + name;
    return folder + L"\\" + name;
}

}  // namespace

std::wstring ParentFolderOf(const std::wstring& path) {
    const size_t last = path.find_last_of(L"\\/");
    if (last == std::wstring::npos) return {};
    // Steps back over a run of separators: in "C:\a\\b.exe" the last one is at 5, end drops to 4,
    // and the result is "C:\a".
    size_t end = last;
    while (end > 0 && (path[end - 1] == L'\\' || path[end - 1] == L'/')) --end;
    // "C:\x" and "\x" keep the separator of their root.
    if (end == 0 || (end == 2 && path[1] == L':')) return path.substr(0, end + 1);
    return path.substr(0, end);
}

void PrepareVlcRuntimeEnvironment() {
    std::vector<wchar_t> buffer(kMaxModulePath);
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), kMaxModulePath);
    // A length equal to the buffer size means a truncated path. Nothing is set then, rather than
    // pointing libVLC at a wrong folder.
    if (length == 0 || length >= kMaxModulePath) return;
    PrepareVlcRuntimeEnvironmentIn(ParentFolderOf(std::wstring(buffer.data(), length)));
}

void PrepareVlcRuntimeEnvironmentIn(const std::wstring& programFolder) {
    if (programFolder.empty()) return;
    // Drops PATH and the current directory from the default DLL search. The folders passed to
    // AddDllDirectory count only because user directories are part of the new search.
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_DEFAULT_DIRS | LOAD_LIBRARY_SEARCH_USER_DIRS);
    AddDllDirectory(programFolder.c_str());

    // An inherited value must never choose where libVLC loads plug-in code from: without
    // the folder beside the program the variable is removed, not left standing.
    const std::wstring plugins = JoinPath(programFolder, L"plugins");
    if (IsDirectory(plugins)) {
        SetEnvironmentVariableW(L"VLC_PLUGIN_PATH", plugins.c_str());
        AddDllDirectory(plugins.c_str());
    } else {
        SetEnvironmentVariableW(L"VLC_PLUGIN_PATH", nullptr);
    }
    const std::wstring data = JoinPath(programFolder, L"data");
    // A null value removes the variable, so an inherited data path does not survive a missing
    // folder either.
    SetEnvironmentVariableW(L"VLC_DATA_PATH", IsDirectory(data) ? data.c_str() : nullptr);
}

namespace {

BOOL CALLBACK RunPrepareOnce(PINIT_ONCE, PVOID, PVOID*) {
    PrepareVlcRuntimeEnvironment();
    // TRUE even when the preparation returned early: the once-flag is then set and no later call
    // tries again.
    return TRUE;
}

}  // namespace

void EnsureVlcRuntimeEnvironment() {
    static INIT_ONCE once = INIT_ONCE_STATIC_INIT;
    InitOnceExecuteOnce(&once, RunPrepareOnce, nullptr, nullptr);
}

std::wstring GetExecutableDirectory() { return GetModuleDirectory(nullptr); }

std::wstring GetModuleDirectory(HMODULE module) {
    std::vector<wchar_t> buffer(512);
    for (;;) {
        // A path that does not fit fills the whole buffer, so only a length below the size is
        // complete. The buffer doubles from 512 and reaches the cap of 32768 after six steps.
        const DWORD length = GetModuleFileNameW(module, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return {};
        if (length < buffer.size()) return ParentFolderOf(std::wstring(buffer.data(), length));
        if (buffer.size() >= kMaxModulePath) return {};
        buffer.resize(std::min<size_t>(buffer.size() * 2, kMaxModulePath));
    }
}

bool FileContainsText(const std::wstring& path, const std::string& token) {
    if (token.empty()) return false;
    UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) return false;
    std::vector<char> block(kBlockSize);
    std::string window;
    for (;;) {
        DWORD read = 0;
        const BOOL ok = ReadFile(file.Get(), block.data(), kBlockSize, &read, nullptr);
        if (read == 0) return false;
        window.append(block.data(), read);
        if (window.size() >= token.size() && window.find(token) != std::string::npos) return true;
        // Keeps the last token.size() - 1 bytes so a token split across two blocks is still found.
        // With a token of 4 bytes, 3 are carried over, too few to hold a match already looked for.
        const size_t keep = token.size() - 1;
        if (window.size() > keep) window.erase(0, window.size() - keep);
        // A short block is taken as the end of the file.
        if (!ok || read < kBlockSize) return false;
    }
}

// Sharing is for reading only: the open fails while another handle can write, and no writer can
// open the file during the hash.
std::string Sha256FileHex(const std::wstring& path) {
    UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) return {};
    Sha256Hash hash;
    if (!hash.Valid()) return {};
    std::vector<char> block(kBlockSize);
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(file.Get(), block.data(), kBlockSize, &read, nullptr)) return {};
        // An empty file ends here at once and gets the digest of zero bytes, not the empty string
        // of a failure.
        if (read == 0) break;
        if (!hash.Add(block.data(), read)) return {};
    }
    return hash.Hex();
}

std::string Sha256TextHex(const std::string& bytes) {
    Sha256Hash hash;
    if (!hash.Valid()) return {};
    if (!bytes.empty() && !hash.Add(bytes.data(), static_cast<DWORD>(bytes.size()))) return {};
    return hash.Hex();
}

std::wstring DigestPrefix16(const std::string& digest) {
    if (digest.size() < 16) return {};
    std::wstring prefix;
    // The step through unsigned char keeps a byte above 0x7F from being sign-extended.
    for (size_t i = 0; i < 16; ++i) prefix.push_back(static_cast<wchar_t>(static_cast<unsigned char>(digest[i])));
    return prefix;
}

std::wstring WideFromUtf8(const char* text) {
    if (text == nullptr || *text == '\0') return {};
    try {
        // With length -1 the count includes the terminator: "é" measures 2, and the final resize
        // leaves 1 unit. Malformed UTF-8 measures 0.
        const int measured = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, nullptr, 0);
        if (measured <= 1) return {};
        std::wstring wide(static_cast<size_t>(measured), L'\0');
        if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, wide.data(), measured) != measured) return {};
        wide.resize(static_cast<size_t>(measured) - 1);
        return wide;
    } catch (const std::bad_alloc&) {
        return {};
    }
}

std::string WideToUtf8(const std::wstring& text) {
    if (text.empty()) return {};
    try {
        // An explicit length leaves the terminator out of the count and carries embedded nulls
        // through. A lone surrogate makes the conversion fail and gives an empty result.
        const int length = static_cast<int>(text.size());
        const int measured =
            WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), length, nullptr, 0, nullptr, nullptr);
        if (measured <= 0) return {};
        std::string bytes(static_cast<size_t>(measured), '\0');
        if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), length, bytes.data(), measured, nullptr,
                                nullptr) != measured)
            return {};
        return bytes;
    } catch (const std::bad_alloc&) {
        return {};
    }
}
