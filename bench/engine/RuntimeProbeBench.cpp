// Cost of the runtime checks against the bare platform calls doing the same work:
// hashing a library, scanning a plug-in for a token, and probing a runtime without
// markers (which should cost no more than looking for one missing file).
#include "engine/RuntimeEnvironment.h"
#include "engine/RuntimeFeatureProbes.h"

#include "BenchClock.h"

#include <windows.h>
#include <wincrypt.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using z9bench::TempPath;

// CREATE_ALWAYS empties a file left by an earlier run, so the file ends up holding exactly these
// bytes. The size goes to WriteFile as a DWORD in a single call, which fits the 8 MiB written
// here.
void WriteBytes(const std::wstring& path, const std::string& bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
}

// Bare: the same reads and CryptoAPI calls without the helper around them.
void BareHash(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    HCRYPTPROV provider = 0;
    HCRYPTHASH hash = 0;
    // CRYPT_VERIFYCONTEXT asks for no stored key container, which hashing doesn't need, and
    // PROV_RSA_AES is the provider type that offers SHA-256.
    CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT | CRYPT_SILENT);
    CryptCreateHash(provider, CALG_SHA_256, 0, 0, &hash);
    // Static, so the 64 KiB block is allocated and zeroed on the first call and not inside each
    // later timed one.
    static std::vector<char> block(65536);
    DWORD read = 0;
    // At the end of the file ReadFile succeeds with read == 0, so both tests are needed. 8 MiB in
    // 64 KiB blocks makes 128 full reads and one empty one.
    while (ReadFile(file, block.data(), 65536, &read, nullptr) && read > 0)
        CryptHashData(hash, reinterpret_cast<BYTE*>(block.data()), read, 0);
    BYTE digest[32];
    DWORD size = 32;
    // Asking for HP_HASHVAL finishes the hash, so all data must have gone in before this call.
    CryptGetHashParam(hash, HP_HASHVAL, digest, &size, 0);
    CryptDestroyHash(hash);
    CryptReleaseContext(provider, 0);
    CloseHandle(file);
}

// Bare: read the whole file in blocks and search each block.
bool BareScan(const std::wstring& path, const std::string& token) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    static std::vector<char> block(65536);
    DWORD read = 0;
    bool found = false;
    while (!found && ReadFile(file, block.data(), 65536, &read, nullptr) && read > 0)
        found = std::string_view(block.data(), read).find(token) != std::string_view::npos;
    CloseHandle(file);
    return found;
}

}  // namespace

int main() {
    const std::wstring library = TempPath(L"z9-bench-library.dll");
    std::string bytes(8 << 20, '\0');
    // The cast keeps bits 24 to 31 of the product: 1 * 2654435761 is 0x9E3779B1 and gives 0x9E.
    // The content varies from byte to byte but is the same in every run.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 2654435761u) >> 24);
    // The token is 14 characters long, so the file keeps its size. It starts at 65472 in the last
    // 64 KiB block and ends before 65536, so BareScan finds it whole in one block, after reading
    // all the others.
    bytes.replace(bytes.size() - 64, 14, "Q9_RGB16_FLOAT");
    WriteBytes(library, bytes);

    const double hash = z9bench::MedianNanosPerCall(9, 2, [&] { Sha256FileHex(library); });
    const double bareHash = z9bench::MedianNanosPerCall(9, 2, [&] { BareHash(library); });
    z9bench::Report("Sha256FileHex 8 MiB", hash, bareHash, 1.2);

    const double scan = z9bench::MedianNanosPerCall(9, 2, [&] { FileContainsText(library, "Q9_RGB16_FLOAT"); });
    const double bareScan = z9bench::MedianNanosPerCall(9, 2, [&] { BareScan(library, "Q9_RGB16_FLOAT"); });
    z9bench::Report("FileContainsText 8 MiB, token at the end", scan, bareScan, 1.5);

    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    const std::wstring empty = std::wstring(folder) + L"z9-bench-no-runtime";
    CreateDirectoryW(empty.c_str(), nullptr);
    // The folder was just made and gets no such file, so the bare side times one failed lookup.
    const std::wstring missing = empty + L"\\Q9_VLC_FP16_FORMAT_MARKER.txt";
    const double probe = z9bench::MedianNanosPerCall(15, 200, [&] { ProbeFp16Runtime(empty); });
    const double bareLookup = z9bench::MedianNanosPerCall(15, 200, [&] {
        WIN32_FILE_ATTRIBUTE_DATA info;
        GetFileAttributesExW(missing.c_str(), GetFileExInfoStandard, &info);
    });
    z9bench::Report("ProbeFp16Runtime without markers", probe, bareLookup, 2.0);

    DeleteFileW(library.c_str());
    RemoveDirectoryW(empty.c_str());
    return 0;
}
