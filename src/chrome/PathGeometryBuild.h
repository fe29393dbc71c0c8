// The frame of every one-shot Direct2D path build: make the path, open its sink, let the
// caller write the figures, close it. Header only, no state; the thread of the factory.
#pragma once

#include <windows.h>
#include <d2d1.h>
#include <wrl/client.h>

// A new path whose figures `draw` writes into its open sink (`draw(ID2D1GeometrySink&)`).
// The caller's reference is replaced only when the build succeeds and differs, so a cached
// path passed back in is not freed under its caller; on failure it is left as it was.
// E_INVALIDARG for a null factory or slot.
template <typename Draw>
HRESULT BuildPathGeometry(ID2D1Factory* factory, ID2D1PathGeometry** path, Draw draw) {
    if (!factory || !path) return E_INVALIDARG;
    Microsoft::WRL::ComPtr<ID2D1PathGeometry> made;
    HRESULT hr = factory->CreatePathGeometry(&made);
    if (FAILED(hr)) return hr;
    Microsoft::WRL::ComPtr<ID2D1GeometrySink> sink;
    if (FAILED(hr = made->Open(&sink))) return hr;
    draw(*sink.Get());
    if (FAILED(hr = sink->Close())) return hr;
    if (*path != made.Get()) {
        if (*path) (*path)->Release();
        *path = made.Detach();
    }
    return S_OK;
}
