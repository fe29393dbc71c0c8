// The failure texts of the output: the HRESULT form and the compiler's message made
// into one line of at most 3072 bytes.
#include "video/VideoFailureText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A compiler message blob holding exactly the given bytes.
class MessageBlob : public ID3DBlob {
public:
    explicit MessageBlob(std::string bytes) : Bytes(std::move(bytes)) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    LPVOID STDMETHODCALLTYPE GetBufferPointer() override { return Bytes.data(); }
    SIZE_T STDMETHODCALLTYPE GetBufferSize() override { return Bytes.size(); }

private:
    std::string Bytes;
};

TEST(VideoFailureText, FormatsTheCallAndTheCompilerMessage) {
    EXPECT_EQ(FormatHresultFailure(L"CreateSamplerState", E_OUTOFMEMORY),
              L"CreateSamplerState failed (HRESULT 0x8007000E).");
    // The fixed buffer of 160 characters cuts a very long name instead of overflowing.
    EXPECT_LE(FormatHresultFailure(std::wstring(400, L'x'), E_FAIL).size(), 159u);

    const std::wstring head = L"D3DCompile(PSMain/ps_4_0) failed (HRESULT 0x80004005).";
    struct Case {
        const char* name;
        std::string message;
        std::wstring expected;
    };
    const Case cases[] = {
        {"one line", "x.hlsl(3,1): error X3000: syntax error",
         head + L" | FXC: x.hlsl(3,1): error X3000: syntax error"},
        {"breaks and tabs become spaces", "a\tb\r\nc\n", head + L" | FXC: a b  c "},
        {"cut at the first NUL", std::string("first\0second", 12), head + L" | FXC: first"},
        {"UTF-8 converted", "caf\xC3\xA9", head + L" | FXC: caf\u00E9"},
        {"empty message", "", head},
        {"only a NUL", std::string("\0", 1), head},
        {"at most 3072 bytes", std::string(5000, 'm'), head + L" | FXC: " + std::wstring(3072, L'm')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessageBlob blob(c.message);
        EXPECT_EQ(FormatShaderCompileFailure(L"D3DCompile(PSMain/ps_4_0)", E_FAIL, &blob), c.expected);
    }
    EXPECT_EQ(FormatShaderCompileFailure(L"D3DCompile(PSMain/ps_4_0)", E_FAIL, nullptr), head);
}

}  // namespace
