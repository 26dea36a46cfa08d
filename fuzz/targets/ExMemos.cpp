// A 4.1.2+ "memopad.dat": load, save, reload.
#include "PalmMemoEx.h"
#include "StoreRoundTrip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return qvfuzz::StoreRoundTrip<PmMemoExUtil>(data, size);
}
