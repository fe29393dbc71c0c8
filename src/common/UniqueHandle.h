// Owner of one kernel handle (a mutex, a file, a thread), closed when the owner dies;
// null and INVALID_HANDLE_VALUE both mean none. Any thread may use its own.
#pragma once

#include <windows.h>

#include <utility>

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
