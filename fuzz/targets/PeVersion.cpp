// A program file's version resource, read as the Palm Desktop version is read.
#include <cstring>
#include <vector>

#include "FuzzSupport.h"
#include "Windows.h"

using namespace qvfuzz;

namespace {

// Touches every byte of a value so that a read past the block shows.
unsigned Sum(const void* value, size_t len) {
    unsigned sum = 0;
    // Unsigned addition wraps on overflow, so any length works; the total only makes sure every
    // byte is read.
    for (size_t i = 0; i < len; ++i) sum += static_cast<const uint8_t*>(value)[i];
    return sum;
}

}  // namespace

// Writes the input as a program file and reads its version block the way the desktop version is
// read. A size of zero means no block can be read, and the input is skipped.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = WorkFile("palm.exe");
    if (!WriteFile(path, data, size)) Fail("cannot write %s", path.c_str());
    DWORD handle = 0;
    const DWORD blockSize = GetFileVersionInfoSizeA(path.c_str(), &handle);
    if (blockSize == 0) return 0;
    std::vector<uint8_t> block(blockSize);
    if (!GetFileVersionInfoA(path.c_str(), handle, blockSize, block.data()))
        Fail("the size of a version block was given, but not the block");
    // Reuses block with one byte less than reported; the call must refuse the buffer instead of
    // cutting the block short.
    if (GetFileVersionInfoA(path.c_str(), handle, blockSize - 1, block.data()))
        Fail("a version block was copied into a buffer smaller than its size");
    // A fresh buffer of exactly the reported size, so the queries read a copy the refused call
    // never wrote into.
    std::vector<uint8_t> exact(blockSize);
    GetFileVersionInfoA(path.c_str(), handle, blockSize, exact.data());

    static const char* const kQueries[] = {
        "\\", "\\VarFileInfo\\Translation", "\\StringFileInfo", "\\StringFileInfo\\040904b0\\FileVersion",
        "\\StringFileInfo\\040904E4\\ProductVersion", "\\StringFileInfo\\040904b0\\CompanyName",
    };
    // volatile keeps the sum, and so every byte read, from being optimized away.
    volatile unsigned sink = 0;
    for (const char* query : kQueries) {
        void* value = nullptr;
        UINT len = 0;
        if (!VerQueryValueA(exact.data(), query, &value, &len)) continue;
        if (!value) Fail("%s: found without a value", query);
        const uint8_t* at = static_cast<const uint8_t*>(value);
        // Each value must lie wholly inside the copied block.
        if (at < exact.data() || at + len > exact.data() + exact.size()) Fail("%s: the value is outside the block", query);
        sink = sink + Sum(value, len);
    }
    return 0;
}
