// A DirectWrite factory of ours over the real one, for the settings painter's and scene's
// tests: it counts and can fail a chosen CreateTextFormat call, or ask for a missing family.
#pragma once

#include <windows.h>
#include <dwrite.h>

// Passes factory calls straight to a wrapped DirectWrite factory, so the objects that tests
// receive are real ones. Creating a text format is the one step it can disturb: the call is
// counted first, then it may return a chosen error or go on with another family name. A test sets
// the public fields before running the code under test and reads the counters afterwards.
// Reference counting here only records numbers, and reaching zero destroys nothing, so the wrapper
// must outlive whatever holds a pointer to it.
class TextFactoryWrapper : public IDWriteFactory {
public:
    explicit TextFactoryWrapper(IDWriteFactory* inner) : Inner(inner) {}
    // Answers for this object only. Passing other ids on to the inner factory would hand out a
    // pointer to the real one, whose CreateTextFormat calls would then go uncounted.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
        if (id == __uuidof(IUnknown) || id == __uuidof(IDWriteFactory)) {
            *out = static_cast<IDWriteFactory*>(this);
            // The pointer handed out carries its own reference, as COM requires, so the caller's
            // later Release brings the count back to where it was.
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++References; }
    ULONG STDMETHODCALLTYPE Release() override { return --References; }  // lives on the test's stack

    HRESULT STDMETHODCALLTYPE CreateTextFormat(const WCHAR* family, IDWriteFontCollection* collection,
                                               DWRITE_FONT_WEIGHT weight, DWRITE_FONT_STYLE style,
                                               DWRITE_FONT_STRETCH stretch, FLOAT size, const WCHAR* locale,
                                               IDWriteTextFormat** format) override {
        // Counts before deciding, so a failed call also has a number. With FailFormatCall = 2 the
        // first call goes through, the second returns FailWith and the third goes through again.
        ++FormatCalls;
        // The count is at least 1 here, so 0 can never match. This path returns without writing to
        // *format, so the caller's pointer keeps whatever value it had.
        if (FormatCalls == FailFormatCall) return FailWith;
        // Only the family name is swapped; weight, size and locale stay as asked. Unlike the
        // chosen failure, this applies to every call that gets this far while the flag is set.
        return Inner->CreateTextFormat(MissingFamily ? L"No Such Family Z9" : family, collection, weight, style,
                                       stretch, size, locale, format);
    }
    // Formats made through this wrapper are the inner factory's own objects, so they can be passed
    // on without unwrapping.
    HRESULT STDMETHODCALLTYPE CreateTextLayout(const WCHAR* text, UINT32 length, IDWriteTextFormat* format, FLOAT width,
                                               FLOAT height, IDWriteTextLayout** layout) override {
        return Inner->CreateTextLayout(text, length, format, width, height, layout);
    }
    HRESULT STDMETHODCALLTYPE GetSystemFontCollection(IDWriteFontCollection** c, WINBOOL u) override {
        return Inner->GetSystemFontCollection(c, u);
    }
    HRESULT STDMETHODCALLTYPE CreateCustomFontCollection(IDWriteFontCollectionLoader* l, const void* k, UINT32 n,
                                                         IDWriteFontCollection** c) override {
        return Inner->CreateCustomFontCollection(l, k, n, c);
    }
    // The registration is held by the inner factory, so custom collections and the matching
    // unregister call must reach that same factory, as they do through this wrapper.
    HRESULT STDMETHODCALLTYPE RegisterFontCollectionLoader(IDWriteFontCollectionLoader* l) override {
        return Inner->RegisterFontCollectionLoader(l);
    }
    HRESULT STDMETHODCALLTYPE UnregisterFontCollectionLoader(IDWriteFontCollectionLoader* l) override {
        return Inner->UnregisterFontCollectionLoader(l);
    }
    HRESULT STDMETHODCALLTYPE CreateFontFileReference(const WCHAR* p, const FILETIME* t, IDWriteFontFile** f) override {
        return Inner->CreateFontFileReference(p, t, f);
    }
    HRESULT STDMETHODCALLTYPE CreateCustomFontFileReference(const void* k, UINT32 n, IDWriteFontFileLoader* l,
                                                            IDWriteFontFile** f) override {
        return Inner->CreateCustomFontFileReference(k, n, l, f);
    }
    HRESULT STDMETHODCALLTYPE CreateFontFace(DWRITE_FONT_FACE_TYPE t, UINT32 n, IDWriteFontFile* const* f, UINT32 i,
                                             DWRITE_FONT_SIMULATIONS s, IDWriteFontFace** face) override {
        return Inner->CreateFontFace(t, n, f, i, s, face);
    }
    HRESULT STDMETHODCALLTYPE CreateRenderingParams(IDWriteRenderingParams** p) override {
        return Inner->CreateRenderingParams(p);
    }
    HRESULT STDMETHODCALLTYPE CreateMonitorRenderingParams(HMONITOR m, IDWriteRenderingParams** p) override {
        return Inner->CreateMonitorRenderingParams(m, p);
    }
    HRESULT STDMETHODCALLTYPE CreateCustomRenderingParams(FLOAT g, FLOAT e, FLOAT c, DWRITE_PIXEL_GEOMETRY geometry,
                                                          DWRITE_RENDERING_MODE mode,
                                                          IDWriteRenderingParams** p) override {
        return Inner->CreateCustomRenderingParams(g, e, c, geometry, mode, p);
    }
    HRESULT STDMETHODCALLTYPE RegisterFontFileLoader(IDWriteFontFileLoader* l) override {
        return Inner->RegisterFontFileLoader(l);
    }
    HRESULT STDMETHODCALLTYPE UnregisterFontFileLoader(IDWriteFontFileLoader* l) override {
        return Inner->UnregisterFontFileLoader(l);
    }
    HRESULT STDMETHODCALLTYPE CreateTypography(IDWriteTypography** t) override { return Inner->CreateTypography(t); }
    HRESULT STDMETHODCALLTYPE GetGdiInterop(IDWriteGdiInterop** g) override { return Inner->GetGdiInterop(g); }
    HRESULT STDMETHODCALLTYPE CreateGdiCompatibleTextLayout(const WCHAR* t, UINT32 n, IDWriteTextFormat* f, FLOAT w,
                                                            FLOAT h, FLOAT p, const DWRITE_MATRIX* m, WINBOOL g,
                                                            IDWriteTextLayout** l) override {
        return Inner->CreateGdiCompatibleTextLayout(t, n, f, w, h, p, m, g, l);
    }
    HRESULT STDMETHODCALLTYPE CreateEllipsisTrimmingSign(IDWriteTextFormat* f, IDWriteInlineObject** s) override {
        return Inner->CreateEllipsisTrimmingSign(f, s);
    }
    HRESULT STDMETHODCALLTYPE CreateTextAnalyzer(IDWriteTextAnalyzer** a) override {
        return Inner->CreateTextAnalyzer(a);
    }
    HRESULT STDMETHODCALLTYPE CreateNumberSubstitution(DWRITE_NUMBER_SUBSTITUTION_METHOD m, const WCHAR* l, WINBOOL o,
                                                       IDWriteNumberSubstitution** s) override {
        return Inner->CreateNumberSubstitution(m, l, o, s);
    }
    HRESULT STDMETHODCALLTYPE CreateGlyphRunAnalysis(const DWRITE_GLYPH_RUN* r, FLOAT p, const DWRITE_MATRIX* m,
                                                     DWRITE_RENDERING_MODE rm, DWRITE_MEASURING_MODE mm, FLOAT x,
                                                     FLOAT y, IDWriteGlyphRunAnalysis** a) override {
        return Inner->CreateGlyphRunAnalysis(r, p, m, rm, mm, x, y, a);
    }

    // Setting this back to 0 also restarts the numbering that FailFormatCall refers to.
    int FormatCalls = 0;
    int FailFormatCall = 0;  // 1-based; 0 fails none
    // Must be a failure code: with a success code the caller would go on to use a format that was
    // never written.
    HRESULT FailWith = E_OUTOFMEMORY;
    bool MissingFamily = false;
    // Starts at 1 for the test's own hold, so a value back at 1 shows that the code under test
    // released every reference it took.
    ULONG References = 1;

private:
    // Borrowed: no reference is taken or released, so the real factory must stay alive as long as
    // this object is used.
    IDWriteFactory* Inner;
};
