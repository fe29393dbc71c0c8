// The three web addresses of the About page's buttons (licences, store, donation), fixed
// at build time by the packager's CMake settings. Nothing read at run time reaches the
// shell: a settings message naming a link control opens nothing. UI thread callers.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#if !defined(Z9_ABOUT_LICENSES_URL) || !defined(Z9_ABOUT_STORE_URL) || !defined(Z9_ABOUT_DONATION_URL)
#error "the About link addresses come from the build (Z9_ABOUT_*_URL)"
#endif

// An https address of printable ASCII without spaces or quotes (the configure step checks
// the same rule).
consteval bool IsSafeAboutLink(std::wstring_view link) {
    if (link.size() <= 8 || link.substr(0, 8) != L"https://") return false;
    for (const wchar_t c : link) {
        if (c < 0x21 || c > 0x7E || c == L'"' || c == L'\'') return false;
    }
    return true;
}

struct AboutLink {
    std::int32_t Control = 0;  // the control type that opens it
    const wchar_t* Address = nullptr;
};

inline constexpr std::array<AboutLink, 3> kAboutLinks{
    {{28, Z9_ABOUT_LICENSES_URL}, {29, Z9_ABOUT_STORE_URL}, {31, Z9_ABOUT_DONATION_URL}}};

static_assert(IsSafeAboutLink(Z9_ABOUT_LICENSES_URL), "Z9_ABOUT_LICENSES_URL must be a plain https address");
static_assert(IsSafeAboutLink(Z9_ABOUT_STORE_URL), "Z9_ABOUT_STORE_URL must be a plain https address");
static_assert(IsSafeAboutLink(Z9_ABOUT_DONATION_URL), "Z9_ABOUT_DONATION_URL must be a plain https address");

// The address a link control opens; null for every other type.
constexpr const wchar_t* AboutLinkAddress(std::int32_t control) {
    for (const AboutLink& link : kAboutLinks) {
        if (link.Control == control) return link.Address;
    }
    return nullptr;
}
