// A keyed mutex of our own for the texture sharing Wine lacks (IDXGIKeyedMutex answers
// E_NOINTERFACE there). Both sides of one shared texture get an object of their own over
// one KeyedMutexState, which enforces IDXGIKeyedMutex's rules: AcquireSync(key) succeeds
// only once the mutex was released with that key and nobody holds it, otherwise it waits
// up to its time-out (at most MaxWaitMs, so a test does not sleep a second) and answers
// WAIT_TIMEOUT; ReleaseSync by a side that holds nothing answers DXGI_ERROR_INVALID_CALL.
// A test may hold the mutex itself or make releases with one key fail. Any thread.
#pragma once

#include <windows.h>
#include <d3d11.h>
#include <dxgi.h>
#include <wrl/client.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace z9test {

class KeyedMutexState {
public:
    explicit KeyedMutexState(DXGI_FORMAT format) : Format(format) {}

    HRESULT Acquire(const void* side, UINT64 key, DWORD timeoutMs);
    HRESULT Release(const void* side, UINT64 key);

    // The test holds the mutex: every acquire waits and times out until it lets go.
    void HoldByTest(bool held);
    // ReleaseSync with this key answers E_FAIL from now on (-1: none).
    void FailReleases(std::int64_t key) { FailReleaseKey.store(key); }
    std::vector<DWORD> AskedTimeouts() const;

    const DXGI_FORMAT Format;  // of the texture it guards
    DWORD MaxWaitMs = 50;

private:
    mutable std::mutex Lock;  // guards Owner, ReleasedKey, HeldByTest and Asked
    std::condition_variable Changed;
    const void* Owner = nullptr;
    UINT64 ReleasedKey = 0;
    bool HeldByTestNow = false;
    std::vector<DWORD> Asked;
    std::atomic<std::int64_t> FailReleaseKey{-1};
};

// One side's IDXGIKeyedMutex over a shared state.
Microsoft::WRL::ComPtr<IDXGIKeyedMutex> MakeKeyedMutexSide(std::shared_ptr<KeyedMutexState> state);

}  // namespace z9test
