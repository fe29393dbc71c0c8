// Owners of the raw registry key and kernel handles the stores open: one owner per
// handle, closed when the owner dies. Any thread may use its own owners.
#pragma once

#include <windows.h>

#include <utility>

class UniqueHkey {
public:
    UniqueHkey() = default;
    explicit UniqueHkey(HKEY key) : Key(key) {}
    ~UniqueHkey() { Reset(); }
    UniqueHkey(UniqueHkey&& other) noexcept : Key(std::exchange(other.Key, nullptr)) {}
    UniqueHkey& operator=(UniqueHkey&& other) noexcept {
        if (this != &other) {
            Reset(std::exchange(other.Key, nullptr));
        }
        return *this;
    }
    UniqueHkey(const UniqueHkey&) = delete;
    UniqueHkey& operator=(const UniqueHkey&) = delete;

    HKEY Get() const { return Key; }
    explicit operator bool() const { return Key != nullptr; }
    // For the out argument of RegOpenKeyExW / RegCreateKeyExW; closes what was held.
    HKEY* Put() {
        Reset();
        return &Key;
    }
    void Reset(HKEY key = nullptr) {
        if (Key != nullptr) {
            RegCloseKey(Key);
        }
        Key = key;
    }

private:
    HKEY Key = nullptr;
};

class UniqueHandle {
public:
    UniqueHandle() = default;
    explicit UniqueHandle(HANDLE handle) : Handle(handle) {}
    ~UniqueHandle() { Reset(); }
    UniqueHandle(UniqueHandle&& other) noexcept : Handle(std::exchange(other.Handle, nullptr)) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) {
            Reset(std::exchange(other.Handle, nullptr));
        }
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;

    HANDLE Get() const { return Handle; }
    explicit operator bool() const { return Handle != nullptr && Handle != INVALID_HANDLE_VALUE; }
    void Reset(HANDLE handle = nullptr) {
        if (Handle != nullptr && Handle != INVALID_HANDLE_VALUE) {
            CloseHandle(Handle);
        }
        Handle = handle;
    }

private:
    HANDLE Handle = nullptr;
};
