// Owner of one operating-system or library resource (a kernel handle, a registry key, a
// libVLC object), closed by `Close` when the owner dies or lets go of it. `IsValid` tells a
// held resource from none; a default-constructed value means none. Move-only; any thread
// may use its own owner.
#pragma once

#include <utility>

template <typename T>
constexpr bool IsNonNullResource(T value) {
    return value != T{};
}

template <typename T, auto Close, auto IsValid = &IsNonNullResource<T>>
class UniqueResource {
public:
    UniqueResource() = default;
    explicit UniqueResource(T value) : Value(value) {}
    ~UniqueResource() { Reset(); }
    UniqueResource(UniqueResource&& other) noexcept : Value(std::exchange(other.Value, T{})) {}
    UniqueResource& operator=(UniqueResource&& other) noexcept {
        if (this != &other) {
            Reset(std::exchange(other.Value, T{}));
        }
        return *this;
    }
    UniqueResource(const UniqueResource&) = delete;
    UniqueResource& operator=(const UniqueResource&) = delete;

    T Get() const { return Value; }
    explicit operator bool() const { return IsValid(Value); }
    // For an out argument that creates the resource; closes what was held.
    T* Put() {
        Reset();
        return &Value;
    }
    // Gives the resource up without closing it.
    [[nodiscard]] T Release() { return std::exchange(Value, T{}); }
    void Reset(T value = T{}) {
        if (IsValid(Value)) {
            Close(Value);
        }
        Value = value;
    }

private:
    T Value{};
};
