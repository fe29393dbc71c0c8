// Owner of one open registry key, closed when the owner dies. Any thread may use its own.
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
