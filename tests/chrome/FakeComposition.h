// Test equipment for the composed chrome: a composition platform whose Direct3D device is
// real and whose composition device, target, visuals, effect groups and swap chains are the
// test's own. It records the calls in order, counts live objects and over-releases, fails
// a chosen call (its n-th time, or every time) with a chosen HRESULT, and keeps each
// presented frame, read back from the chain's real render-target texture. UI thread.
#pragma once

#include "chrome/ChromeComposition.h"

#include "../support/TextureReadBack.h"

#include <windows.h>
#include <d3d11.h>
#include <dcomp.h>
#include <dxgi1_2.h>
#include <wrl/client.h>

#include <cstdint>
#include <map>
#include <tuple>
#include <string>
#include <utility>
#include <vector>

// dcomp.h names the identity of the device only.
__CRT_UUID_DECL(IDCompositionTarget, 0xeacdd04c, 0x117e, 0x4e17, 0x88, 0xf4, 0xd1, 0xb1, 0x2b, 0x0e, 0x3d, 0x89);
// Counted::QueryInterface applies __uuidof to the interfaces it is built on, so these identities
// must be declared before the fakes below are instantiated.
__CRT_UUID_DECL(IDCompositionVisual, 0x4d93059d, 0x097b, 0x4651, 0x9a, 0x60, 0xf0, 0xf2, 0x51, 0x16, 0xe2, 0xf3);
__CRT_UUID_DECL(IDCompositionEffectGroup, 0xa7929a74, 0xe6b2, 0x4bd6, 0x8b, 0x95, 0x40, 0x40, 0x11, 0x9c, 0xa3, 0x4d);

namespace chrometest {

// One script is shared by reference between the platform and all the fakes it makes, so Calls
// holds a single order across objects. Counts and failures go by the call's name, not by object:
// two visuals calling SetEffect are the first and second call of one count.
struct CompositionScript {
    std::vector<std::string> Calls;
    std::map<std::string, std::pair<int, HRESULT>> Failures;  // call -> (n-th, 0 every time; result)
    std::map<std::string, int> Counts;
    std::vector<std::wstring> DebugLines;
    int Live = 0;          // fake objects alive
    int OverReleased = 0;  // releases past zero
    HRESULT PresentResult = S_OK;
    bool ReadBackFrames = true;  // benchmarks present without the staging copy

    // A second Fail for the same name replaces the first. The n-th call is counted from the start
    // of the script, not from this moment, so calls already made count too.
    void Fail(const std::string& call, HRESULT hr, int nth = 0) { Failures[call] = {nth, hr}; }
    // Records the call before choosing its result, so failed calls appear in Calls and Counts as
    // well. After Fail("Commit", hr, 2) the first Commit counts 1 and returns S_OK, the second
    // counts 2 and returns hr, and the third succeeds again.
    HRESULT Take(const std::string& call) {
        Calls.push_back(call);
        const int n = ++Counts[call];
        const auto found = Failures.find(call);
        if (found == Failures.end()) return S_OK;
        return found->second.first == 0 || found->second.first == n ? found->second.second : S_OK;
    }
    // Looks before it reads, since operator[] would insert an entry and cannot be used in a const
    // method.
    int Count(const std::string& call) const { return Counts.count(call) ? Counts.at(call) : 0; }
    // Joins the lines with nothing between them, so a separator appears only if the logged text
    // brought one.
    std::wstring Debugged() const {
        std::wstring all;
        for (const std::wstring& line : DebugLines) all += line;
        return all;
    }
};

template <typename... Interfaces>
class Counted : public Interfaces... {
public:
    // Live goes up here and down in the destructor, so a test can tell that everything was
    // released when it is back to where it started.
    explicit Counted(CompositionScript& script) : Script(script) { ++Script.Live; }
    virtual ~Counted() { --Script.Live; }
    // Answers for IUnknown and for the interfaces named in the template arguments only. Their base
    // interfaces are not matched: asking a swap chain for IDXGISwapChain gives E_NOINTERFACE.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        // Goes through the first interface because a class with several COM bases has several
        // IUnknown parts. Choosing one keeps the cast unambiguous and the identity pointer the
        // same on each query.
        if (iid == __uuidof(IUnknown)) *out = static_cast<IUnknown*>(static_cast<First*>(this));
        ((iid == __uuidof(Interfaces) ? (*out = static_cast<Interfaces*>(this), 0) : 0), ...);
        if (!*out) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++References; }
    ULONG STDMETHODCALLTYPE Release() override {
        if (References == 0) {
            ++Script.OverReleased;
            return 0;
        }
        // The count is copied out first, because References is gone once the object has deleted
        // itself.
        const ULONG left = --References;
        if (left == 0) delete this;
        return left;
    }
    // The script must outlive every fake, as even their destructors write to it.
    CompositionScript& Script;

private:
    using First = std::tuple_element_t<0, std::tuple<Interfaces...>>;
    // Starts at 1: a plain new already carries the reference that the creating method hands to its
    // caller, so no AddRef follows there.
    ULONG References = 1;
};

// The opacity changes only when the scripted result is a success. It starts at -1, outside the
// valid 0 to 1, so a group whose opacity was never set can be told apart.
class FakeEffectGroup final : public Counted<IDCompositionEffectGroup> {
public:
    using Counted::Counted;
    HRESULT STDMETHODCALLTYPE SetOpacity(float opacity) override {
        const HRESULT hr = Script.Take("SetOpacity");
        if (SUCCEEDED(hr)) Opacity = opacity;
        return hr;
    }
    HRESULT STDMETHODCALLTYPE SetOpacity(IDCompositionAnimation*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetTransform3D(IDCompositionTransform3D*) override { return E_NOTIMPL; }
    float Opacity = -1.0f;
};

class FakeSwapChain;

class FakeVisual final : public Counted<IDCompositionVisual> {
public:
    using Counted::Counted;
    // The offset is stored before the script is asked, so it changes even when the call is told to
    // fail, unlike the effect, content and opacity. The comma expression then returns the scripted
    // result.
    HRESULT STDMETHODCALLTYPE SetOffsetX(float x) override { return OffsetX = x, Script.Take("SetOffsetX"); }
    HRESULT STDMETHODCALLTYPE SetOffsetX(IDCompositionAnimation*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetOffsetY(float y) override { return OffsetY = y, Script.Take("SetOffsetY"); }
    HRESULT STDMETHODCALLTYPE SetOffsetY(IDCompositionAnimation*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetTransform(const D2D_MATRIX_3X2_F&) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetTransform(IDCompositionTransform*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetTransformParent(IDCompositionVisual*) override { return E_NOTIMPL; }
    // On success the ComPtr takes its own reference and drops the one on the earlier effect; on
    // failure the earlier effect stays.
    HRESULT STDMETHODCALLTYPE SetEffect(IDCompositionEffect* effect) override {
        const HRESULT hr = Script.Take("SetEffect");
        if (SUCCEEDED(hr)) Effect = effect;
        return hr;
    }
    HRESULT STDMETHODCALLTYPE SetBitmapInterpolationMode(DCOMPOSITION_BITMAP_INTERPOLATION_MODE) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetBorderMode(DCOMPOSITION_BORDER_MODE) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetClip(const D2D_RECT_F&) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetClip(IDCompositionClip*) override { return E_NOTIMPL; }
    // Clearing the content is recorded under a name of its own, so a test can count it or make it
    // fail apart from setting it.
    HRESULT STDMETHODCALLTYPE SetContent(IUnknown* content) override {
        const HRESULT hr = Script.Take(content ? "SetContent" : "SetContent null");
        if (SUCCEEDED(hr)) Content = content;
        return hr;
    }
    // The insertion flag and reference visual are ignored, so Children keeps the order of the
    // calls and not a z-order. The cast needs a visual made by the fake device.
    HRESULT STDMETHODCALLTYPE AddVisual(IDCompositionVisual* visual, BOOL, IDCompositionVisual*) override {
        const HRESULT hr = Script.Take("AddVisual");
        if (SUCCEEDED(hr)) Children.emplace_back(static_cast<FakeVisual*>(visual));
        return hr;
    }
    // The scripted result is not used here: the call is recorded, and the answer depends on
    // whether the visual is a child. Erasing it drops the parent's reference, and E_INVALIDARG
    // means it was not found.
    HRESULT STDMETHODCALLTYPE RemoveVisual(IDCompositionVisual* visual) override {
        Script.Take("RemoveVisual");
        for (auto it = Children.begin(); it != Children.end(); ++it) {
            if (it->Get() == visual) {
                Children.erase(it);
                return S_OK;
            }
        }
        return E_INVALIDARG;
    }
    HRESULT STDMETHODCALLTYPE RemoveAllVisuals() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetCompositeMode(DCOMPOSITION_COMPOSITE_MODE) override { return E_NOTIMPL; }

    // The cast holds because effect groups are the only effects the fake device creates. It gives
    // null while no effect is set.
    FakeEffectGroup* EffectGroup() const { return static_cast<FakeEffectGroup*>(Effect.Get()); }
    // Only declared here, since the cast to FakeSwapChain needs the complete type, which comes
    // later.
    FakeSwapChain* Chain() const;

    float OffsetX = -1.0f;
    float OffsetY = -1.0f;
    Microsoft::WRL::ComPtr<IDCompositionEffect> Effect;
    Microsoft::WRL::ComPtr<IUnknown> Content;
    std::vector<Microsoft::WRL::ComPtr<FakeVisual>> Children;
};

class FakeTarget final : public Counted<IDCompositionTarget> {
public:
    using Counted::Counted;
    // A null root has its own call name and releases the old tree as far as nobody else holds it.
    // A scripted failure leaves the root as it was.
    HRESULT STDMETHODCALLTYPE SetRoot(IDCompositionVisual* root) override {
        const HRESULT hr = Script.Take(root ? "SetRoot" : "SetRoot null");
        if (SUCCEEDED(hr)) Root = static_cast<FakeVisual*>(root);
        return hr;
    }
    Microsoft::WRL::ComPtr<FakeVisual> Root;
};

// Creation methods follow one pattern: clear the out pointer, ask the script, and only then make
// the object. A scripted failure thus returns null and leaves Live unchanged. Methods that answer
// E_NOTIMPL record nothing, so a test cannot see calls to them in the script.
class FakeCompositionDevice final : public Counted<IDCompositionDevice> {
public:
    using Counted::Counted;
    HRESULT STDMETHODCALLTYPE Commit() override { return Script.Take("Commit"); }
    HRESULT STDMETHODCALLTYPE WaitForCommitCompletion() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetFrameStatistics(DCOMPOSITION_FRAME_STATISTICS*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateTargetForHwnd(HWND window, BOOL topmost, IDCompositionTarget** target) override {
        *target = nullptr;
        if (const HRESULT hr = Script.Take("CreateTargetForHwnd"); FAILED(hr)) return hr;
        // The window and flags are stored only once the script has allowed the call, so
        // TopmostFlags has one entry for each target really made and none for failed attempts.
        TargetWindow = window;
        Topmost = topmost;
        TopmostFlags.push_back(topmost);
        auto* made = new FakeTarget(Script);
        // A plain pointer, so the fake does not keep the target alive and the caller's releases
        // show in Live. Use it only while the caller still holds the target.
        LastTarget = made;
        *target = made;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CreateVisual(IDCompositionVisual** visual) override {
        *visual = nullptr;
        if (const HRESULT hr = Script.Take("CreateVisual"); FAILED(hr)) return hr;
        *visual = new FakeVisual(Script);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CreateSurface(UINT, UINT, DXGI_FORMAT, DXGI_ALPHA_MODE, IDCompositionSurface**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateVirtualSurface(UINT, UINT, DXGI_FORMAT, DXGI_ALPHA_MODE,
                                                   IDCompositionVirtualSurface**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateSurfaceFromHandle(HANDLE, IUnknown**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateSurfaceFromHwnd(HWND, IUnknown**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateTranslateTransform(IDCompositionTranslateTransform**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateScaleTransform(IDCompositionScaleTransform**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateRotateTransform(IDCompositionRotateTransform**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateSkewTransform(IDCompositionSkewTransform**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateMatrixTransform(IDCompositionMatrixTransform**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateTransformGroup(IDCompositionTransform**, UINT, IDCompositionTransform**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateTranslateTransform3D(IDCompositionTranslateTransform3D**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateScaleTransform3D(IDCompositionScaleTransform3D**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateRotateTransform3D(IDCompositionRotateTransform3D**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateMatrixTransform3D(IDCompositionMatrixTransform3D**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateTransform3DGroup(IDCompositionTransform3D**, UINT,
                                                     IDCompositionTransform3D**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateEffectGroup(IDCompositionEffectGroup** group) override {
        *group = nullptr;
        if (const HRESULT hr = Script.Take("CreateEffectGroup"); FAILED(hr)) return hr;
        *group = new FakeEffectGroup(Script);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CreateRectangleClip(IDCompositionRectangleClip**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateAnimation(IDCompositionAnimation**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CheckDeviceState(BOOL*) override { return E_NOTIMPL; }

    HWND TargetWindow = nullptr;
    BOOL Topmost = FALSE;
    std::vector<BOOL> TopmostFlags;    // of every target made, in order
    FakeTarget* LastTarget = nullptr;  // not owned
};

// Buffer 0 is a real render-target texture; Present reads it back into Frame.
class FakeSwapChain final : public Counted<IDXGISwapChain1> {
public:
    FakeSwapChain(CompositionScript& script, ID3D11Device* device, const DXGI_SWAP_CHAIN_DESC1& description)
        : Counted(script), Description(description) {
        // Must come before MakeTexture, which creates the buffer on this device.
        Device = device;
        MakeTexture();
    }
    HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID, UINT, const void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetPrivateDataInterface(REFGUID, const IUnknown*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID, UINT*, void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetParent(REFIID, void**) override { return E_NOTIMPL; }
    // Passes the query to the real device, so the caller gets a reference to that one and can use
    // it for rendering.
    HRESULT STDMETHODCALLTYPE GetDevice(REFIID iid, void** device) override {
        return Device->QueryInterface(iid, device);
    }
    // The result comes from PresentResult; a failure set for "Present" through Fail has no effect.
    // The frame is read back before returning, so Frame is updated even when the present reports
    // an error.
    HRESULT STDMETHODCALLTYPE Present(UINT interval, UINT flags) override {
        Script.Take("Present");
        Interval = interval;
        Flags = flags;
        if (Script.ReadBackFrames) ReadBack();
        return Script.PresentResult;
    }
    // An index other than 0 or a missing texture is refused before the script is asked, so such
    // calls are not counted. QueryInterface adds the reference the caller has to release.
    HRESULT STDMETHODCALLTYPE GetBuffer(UINT index, REFIID iid, void** surface) override {
        if (index != 0 || !Texture) return DXGI_ERROR_INVALID_CALL;
        if (const HRESULT hr = Script.Take("GetBuffer"); FAILED(hr)) return hr;
        return Texture->QueryInterface(iid, surface);
    }
    HRESULT STDMETHODCALLTYPE SetFullscreenState(WINBOOL, IDXGIOutput*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetFullscreenState(WINBOOL*, IDXGIOutput**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDesc(DXGI_SWAP_CHAIN_DESC*) override { return E_NOTIMPL; }
    // A new texture of the size; the count, format and flags stay.
    HRESULT STDMETHODCALLTYPE ResizeBuffers(UINT, UINT width, UINT height, DXGI_FORMAT, UINT) override {
        if (const HRESULT hr = Script.Take("ResizeBuffers"); FAILED(hr)) return hr;
        // The description changes only after the script allows it, so a failed resize keeps both
        // the old size and the old texture. Frame is not touched: until the next read-back it
        // holds the old size while At already computes with the new width.
        Description.Width = width;
        Description.Height = height;
        MakeTexture();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ResizeTarget(const DXGI_MODE_DESC*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetContainingOutput(IDXGIOutput**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetFrameStatistics(DXGI_FRAME_STATISTICS*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetLastPresentCount(UINT*) override { return E_NOTIMPL; }
    // Reports the current size, so after a successful ResizeBuffers it differs from the
    // description the chain was created with.
    HRESULT STDMETHODCALLTYPE GetDesc1(DXGI_SWAP_CHAIN_DESC1* description) override {
        *description = Description;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetFullscreenDesc(DXGI_SWAP_CHAIN_FULLSCREEN_DESC*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetHwnd(HWND*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetCoreWindow(REFIID, void**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Present1(UINT, UINT, const DXGI_PRESENT_PARAMETERS*) override { return E_NOTIMPL; }
    WINBOOL STDMETHODCALLTYPE IsTemporaryMonoSupported() override { return FALSE; }
    HRESULT STDMETHODCALLTYPE GetRestrictToOutput(IDXGIOutput**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetBackgroundColor(const DXGI_RGBA*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetBackgroundColor(DXGI_RGBA*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetRotation(DXGI_MODE_ROTATION) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetRotation(DXGI_MODE_ROTATION*) override { return E_NOTIMPL; }

    // Premultiplied 0xAARRGGBB of the last presented frame, first row on top.
    std::uint32_t At(int x, int y) const { return Frame[static_cast<std::size_t>(y) * Description.Width + x]; }
    // Alpha is the top byte: a pixel of 0x80400000 gives 128.
    int Alpha(int x, int y) const { return static_cast<int>(At(x, y) >> 24); }

    DXGI_SWAP_CHAIN_DESC1 Description{};
    // Empty until the first present with ReadBackFrames on, and At does not check for that. Rows
    // follow each other without padding: in a chain 300 wide, pixel 10, 2 is at index 610.
    std::vector<std::uint32_t> Frame;
    // No valid sync interval is this high, since DXGI allows 0 to 4, so 99 means that nothing has
    // been presented yet.
    UINT Interval = 99;
    UINT Flags = 0;

private:
    // Takes size and format from Description, so that has to be up to date first. If the creation
    // fails, Texture stays null and GetBuffer answers DXGI_ERROR_INVALID_CALL.
    void MakeTexture() {
        D3D11_TEXTURE2D_DESC texture{};
        texture.Width = Description.Width;
        texture.Height = Description.Height;
        texture.MipLevels = 1;
        texture.ArraySize = 1;
        texture.Format = Description.Format;
        texture.SampleDesc = {1, 0};
        texture.Usage = D3D11_USAGE_DEFAULT;
        texture.BindFlags = D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE;
        // Gives up the chain's own reference only; the old texture lives on while a view or
        // another caller still holds it.
        Texture.Reset();
        Device->CreateTexture2D(&texture, nullptr, &Texture);
    }
    void ReadBack() { ReadTexturePixels(Device.Get(), Texture.Get(), Frame); }
    Microsoft::WRL::ComPtr<ID3D11Device> Device;
    Microsoft::WRL::ComPtr<ID3D11Texture2D> Texture;
};

// Valid only while the content is a FakeSwapChain, since nothing checks the type. The step through
// void* needs the IUnknown pointer and the IDXGISwapChain1 pointer to be the same address, which
// single inheritance provides here. Null content gives null.
inline FakeSwapChain* FakeVisual::Chain() const {
    return static_cast<FakeSwapChain*>(static_cast<IDXGISwapChain1*>(static_cast<void*>(Content.Get())));
}

// Hand this to the code under test in place of the system platform. Its methods are const, which
// is why the fields that remember what was made are mutable, while the script can be changed
// through its reference.
class FakeCompositionPlatform final : public CompositionPlatform {
public:
    explicit FakeCompositionPlatform(CompositionScript& script) : Script(script) {}
    // The driver type decides only which name is recorded, so a test can fail the hardware call
    // and let the WARP call succeed. The device itself is created by the system platform as a
    // hardware one in both cases.
    HRESULT CreateD3D11Device(D3D_DRIVER_TYPE driverType, ID3D11Device** device) const override {
        *device = nullptr;
        const HRESULT hr =
            Script.Take(driverType == D3D_DRIVER_TYPE_WARP ? "D3D11CreateDevice WARP" : "D3D11CreateDevice hardware");
        if (FAILED(hr)) return hr;
        return SystemCompositionPlatform::Instance().CreateD3D11Device(D3D_DRIVER_TYPE_HARDWARE, device);
    }
    // The DXGI device is ignored, because the fake composes nothing. The caller owns the single
    // reference, and Device merely remembers the address.
    HRESULT CreateCompositionDevice(IDXGIDevice*, IDCompositionDevice** composition) const override {
        *composition = nullptr;
        if (const HRESULT hr = Script.Take("DCompositionCreateDevice"); FAILED(hr)) return hr;
        auto* made = new FakeCompositionDevice(Script);
        Device = made;
        *composition = made;
        return S_OK;
    }
    HRESULT CreateSwapChainForComposition(IDXGIFactory2*, ID3D11Device* device,
                                          const DXGI_SWAP_CHAIN_DESC1& description,
                                          IDXGISwapChain1** chain) const override {
        *chain = nullptr;
        if (const HRESULT hr = Script.Take("CreateSwapChainForComposition"); FAILED(hr)) return hr;
        // Stored only when the call is allowed, so after a failure it still describes the previous
        // chain.
        LastDescription = description;
        *chain = new FakeSwapChain(Script, device, description);
        return S_OK;
    }
    // Copies the text, so the caller's buffer may go away after the call. The pointer must not be
    // null.
    void DebugLine(const wchar_t* text) const override { Script.DebugLines.emplace_back(text); }

    // The root visual while composed (not owned).
    FakeVisual* Root() const { return Device && Device->LastTarget ? Device->LastTarget->Root.Get() : nullptr; }
    // Has to outlive the platform and the objects it hands out, since they all write to it.
    CompositionScript& Script;
    mutable FakeCompositionDevice* Device = nullptr;  // the last one made, not owned
    mutable DXGI_SWAP_CHAIN_DESC1 LastDescription{};
};

}  // namespace chrometest
