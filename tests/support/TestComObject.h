// COM reference counting and QueryInterface for a test's own implementation of one or more
// interfaces: it starts with one reference and deletes itself at the last Release. Tests only.
#pragma once

#include <windows.h>

#include <atomic>

template <typename First, typename... Others>
class TestComObject : public First, public Others... {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        *object = nullptr;
        if (riid == __uuidof(IUnknown) || riid == __uuidof(First)) {
            *object = static_cast<First*>(this);
        } else {
            ((riid == __uuidof(Others) ? (*object = static_cast<Others*>(this), true) : false) || ...);
        }
        if (!*object) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++References; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --References;
        if (left == 0) delete this;
        return left;
    }

protected:
    virtual ~TestComObject() = default;

private:
    std::atomic<ULONG> References{1};
};
