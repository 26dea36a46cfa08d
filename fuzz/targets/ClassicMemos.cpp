// A classic "memopad.dat": load, save, reload.
#include "PalmMemo.h"
#include "StoreRoundTrip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return qvfuzz::StoreRoundTrip<PmMemoUtil>(data, size);
}
