// OLE automation values: VARIANT with the types the database rows use, and BSTR
// (length-prefixed UTF-16 strings that may hold NUL characters).
#pragma once

#include <cstdint>
#include "Windows.h"

typedef char16_t OLECHAR;
typedef OLECHAR* BSTR;
typedef uint16_t VARTYPE;
typedef int16_t VARIANT_BOOL;
typedef int32_t HRESULT;

#define VARIANT_TRUE ((VARIANT_BOOL)-1)
#define VARIANT_FALSE ((VARIANT_BOOL)0)

enum VARENUM : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_BSTR = 8,
    VT_BOOL = 11,
    VT_I1 = 16,
};

struct VARIANT {
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        int32_t lVal;
        int16_t iVal;
        char cVal;
        VARIANT_BOOL boolVal;
        BSTR bstrVal;
        int64_t llVal;
    };
};

// A new string of the text up to its NUL; null for a null text.
BSTR SysAllocString(const OLECHAR* text);
// A new string of len characters copied from text (or left zeroed when text is null);
// embedded NULs are kept. Null when memory runs out.
BSTR SysAllocStringLen(const OLECHAR* text, UINT len);
// Frees a string from the functions above; a null string does nothing.
void SysFreeString(BSTR s);
// Characters in the string (not counting the terminator); 0 for a null string.
UINT SysStringLen(BSTR s);

void VariantInit(VARIANT* v);
// Frees what the value owns and leaves it VT_EMPTY.
HRESULT VariantClear(VARIANT* v);
