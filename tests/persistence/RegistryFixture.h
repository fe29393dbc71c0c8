// Registry helpers for the persistence tests: each test program runs in a Wine prefix of
// its own, so the product's real keys are used and wiped between cases.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>

namespace z9test {

inline const std::wstring kProductKey = L"Software\\Q9\\Z9IzevaVuvida";

inline void DeleteProductKey() { RegDeleteTreeW(HKEY_CURRENT_USER, kProductKey.c_str()); }

// Raw access to a key below the product key, for planting damaged or foreign values.
class RawKey {
public:
    explicit RawKey(const std::wstring& relative) {
        RegCreateKeyExW(HKEY_CURRENT_USER, (kProductKey + L"\\" + relative).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                        nullptr, &Key, nullptr);
    }
    ~RawKey() {
        if (Key) RegCloseKey(Key);
    }
    RawKey(const RawKey&) = delete;
    RawKey& operator=(const RawKey&) = delete;

    HKEY Get() const { return Key; }
    void SetBytes(const wchar_t* name, DWORD type, const void* data, DWORD size) {
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(Key, name, 0, type, static_cast<const BYTE*>(data), size));
    }
    void SetDword(const wchar_t* name, DWORD value) { SetBytes(name, REG_DWORD, &value, 4); }
    void SetQword(const wchar_t* name, uint64_t value) { SetBytes(name, REG_QWORD, &value, 8); }
    void SetString(const wchar_t* name, const std::wstring& value) {
        SetBytes(name, REG_SZ, value.c_str(), static_cast<DWORD>((value.size() + 1) * 2));
    }
    void Delete(const wchar_t* name) { RegDeleteValueW(Key, name); }
    // Every value of the key as name -> (type, size in bytes).
    std::map<std::wstring, std::pair<DWORD, DWORD>> Shapes() const {
        std::map<std::wstring, std::pair<DWORD, DWORD>> shapes;
        for (DWORD index = 0;; ++index) {
            wchar_t name[256];
            DWORD nameLength = 256, type = 0, size = 0;
            if (RegEnumValueW(Key, index, name, &nameLength, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) break;
            shapes[std::wstring(name, nameLength)] = {type, size};
        }
        return shapes;
    }
    bool Has(const wchar_t* name) const {
        return RegQueryValueExW(Key, name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    }
    DWORD Dword(const wchar_t* name) const {
        DWORD value = 0xDEADBEEF, size = 4;
        RegQueryValueExW(Key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
        return value;
    }
    uint64_t Qword(const wchar_t* name) const {
        uint64_t value = 0xDEADBEEF;
        DWORD size = 8;
        RegQueryValueExW(Key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
        return value;
    }

private:
    HKEY Key = nullptr;
};

// Expected value shapes for RawKey::Shapes: (type, size in bytes).
using ValueShape = std::pair<DWORD, DWORD>;
inline const ValueShape kQwordShape{REG_QWORD, 8};
inline const ValueShape kDwordShape{REG_DWORD, 4};
inline ValueShape StringShape(const std::wstring& text) { return {REG_SZ, static_cast<DWORD>((text.size() + 1) * 2)}; }

inline bool KeyExists(const std::wstring& relative) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, (kProductKey + L"\\" + relative).c_str(), 0, KEY_READ, &key) !=
        ERROR_SUCCESS) {
        return false;
    }
    RegCloseKey(key);
    return true;
}

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override { DeleteProductKey(); }
    void TearDown() override { DeleteProductKey(); }
};

}  // namespace z9test
