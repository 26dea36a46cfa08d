/*
 * Strings are malloc'd blocks with a 32-bit byte count just before the characters and a NUL after
 * them. A BSTR points past the count, so freeing and measuring step back to it, and VariantClear
 * frees a variant's string before resetting it.
 */
#include "OleAuto.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// The length prefix (in bytes, as on Windows) sits right before the characters.
uint32_t* Header(BSTR s) { return reinterpret_cast<uint32_t*>(s) - 1; }

}  // namespace

BSTR SysAllocStringLen(const OLECHAR* text, UINT len) {
    // Keeps the byte count, prefix and terminator within 32 bits.
    if (len > (std::numeric_limits<uint32_t>::max() - 8) / sizeof(OLECHAR)) return nullptr;
    size_t bytes = sizeof(uint32_t) + (static_cast<size_t>(len) + 1) * sizeof(OLECHAR);
    auto* block = static_cast<uint32_t*>(std::malloc(bytes));
    if (!block) return nullptr;
    // Stores bytes, not characters: len 3 stores 6, and SysStringLen divides back to 3.
    block[0] = static_cast<uint32_t>(len * sizeof(OLECHAR));
    BSTR s = reinterpret_cast<BSTR>(block + 1);
    if (text)
        std::memcpy(s, text, len * sizeof(OLECHAR));
    else
        std::memset(s, 0, len * sizeof(OLECHAR));
    s[len] = 0;
    return s;
}

BSTR SysAllocString(const OLECHAR* text) {
    if (!text) return nullptr;
    UINT len = 0;
    while (text[len]) ++len;
    return SysAllocStringLen(text, len);
}

void SysFreeString(BSTR s) {
    if (s) std::free(Header(s));
}

UINT SysStringLen(BSTR s) { return s ? *Header(s) / sizeof(OLECHAR) : 0; }

void VariantInit(VARIANT* v) {
    if (!v) return;
    std::memset(v, 0, sizeof *v);
    v->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANT* v) {
    if (!v) return E_FAIL;
    // Only a VT_BSTR value owns memory here.
    if (v->vt == VT_BSTR) SysFreeString(v->bstrVal);
    VariantInit(v);
    return S_OK;
}
