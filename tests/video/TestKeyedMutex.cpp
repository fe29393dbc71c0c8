/*
 * Side objects share one state through a shared_ptr, and AcquireSync and ReleaseSync pass the
 * object's own address along as the holder's identity. The state decides under one lock who owns
 * the mutex; a release or a change by the test wakes the waiters, which then check the owner, the
 * test's hold and the key again. An acquire has to precede the release by the same side.
 */
#include "TestKeyedMutex.h"

#include <algorithm>
#include <chrono>

namespace z9test {

HRESULT KeyedMutexState::Acquire(const void* side, UINT64 key, DWORD timeoutMs) {
    std::unique_lock<std::mutex> guard(Lock);
    // Stored before the cap and the wait, so an acquire that times out is recorded too, with the
    // value the caller asked for.
    Asked.push_back(timeoutMs);
    const auto free = [&] { return Owner == nullptr && !HeldByTestNow && ReleasedKey == key; };
    // INFINITE is the largest DWORD, so it also becomes MaxWaitMs: with 50, INFINITE waits 50 ms
    // and 8 waits 8 ms.
    const auto wait = std::chrono::milliseconds(std::min<DWORD>(timeoutMs, MaxWaitMs));
    // WAIT_TIMEOUT is 258, a positive HRESULT that SUCCEEDED() accepts, so callers must compare
    // with S_OK.
    if (!Changed.wait_for(guard, wait, free)) return static_cast<HRESULT>(WAIT_TIMEOUT);
    Owner = side;
    return S_OK;
}

HRESULT KeyedMutexState::Release(const void* side, UINT64 key) {
    // Answered before any state changes, so the side still owns the mutex after this failure.
    if (FailReleaseKey.load() == static_cast<std::int64_t>(key)) return E_FAIL;
    std::lock_guard<std::mutex> guard(Lock);
    if (Owner != side) return DXGI_ERROR_INVALID_CALL;
    Owner = nullptr;
    ReleasedKey = key;
    Changed.notify_all();
    return S_OK;
}

void KeyedMutexState::HoldByTest(bool held) {
    std::lock_guard<std::mutex> guard(Lock);
    HeldByTestNow = held;
    Changed.notify_all();
}

std::vector<DWORD> KeyedMutexState::AskedTimeouts() const {
    std::lock_guard<std::mutex> guard(Lock);
    return Asked;
}

namespace {

class KeyedMutexSide final : public IDXGIKeyedMutex {
public:
    explicit KeyedMutexSide(std::shared_ptr<KeyedMutexState> state) : State(std::move(state)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
        if (object == nullptr) return E_POINTER;
        if (id == __uuidof(IUnknown) || id == __uuidof(IDXGIObject) || id == __uuidof(IDXGIDeviceSubObject) ||
            id == __uuidof(IDXGIKeyedMutex)) {
            *object = static_cast<IDXGIKeyedMutex*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++References; }
    ULONG STDMETHODCALLTYPE Release() override {
        // The count is copied because the member is gone after delete.
        const ULONG left = --References;
        if (left == 0) delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID, UINT, const void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetPrivateDataInterface(REFGUID, const IUnknown*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID, UINT*, void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetParent(REFIID, void**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDevice(REFIID, void**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE AcquireSync(UINT64 key, DWORD milliseconds) override {
        return State->Acquire(this, key, milliseconds);
    }
    HRESULT STDMETHODCALLTYPE ReleaseSync(UINT64 key) override { return State->Release(this, key); }

private:
    std::atomic<ULONG> References{1};
    std::shared_ptr<KeyedMutexState> State;
};

}  // namespace

Microsoft::WRL::ComPtr<IDXGIKeyedMutex> MakeKeyedMutexSide(std::shared_ptr<KeyedMutexState> state) {
    Microsoft::WRL::ComPtr<IDXGIKeyedMutex> side;
    // Attach takes over the reference the object starts with; assigning the pointer would add a
    // second one and leak it.
    side.Attach(new KeyedMutexSide(std::move(state)));
    return side;
}

}  // namespace z9test
