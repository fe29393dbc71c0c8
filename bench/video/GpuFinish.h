// Waits until the GPU has done everything the context was given: an event query, polled.
// For benchmarks that time GPU work per call; any thread that owns the context.
#pragma once

#include <d3d11.h>
#include <wrl/client.h>

inline bool Finish(ID3D11Device* device, ID3D11DeviceContext* context) {
    D3D11_QUERY_DESC desc = {D3D11_QUERY_EVENT, 0};
    Microsoft::WRL::ComPtr<ID3D11Query> query;
    if (FAILED(device->CreateQuery(&desc, &query))) return false;
    context->End(query.Get());
    BOOL done = FALSE;
    HRESULT hr;
    while ((hr = context->GetData(query.Get(), &done, sizeof(done), 0)) == S_FALSE) {
    }
    return hr == S_OK;
}
