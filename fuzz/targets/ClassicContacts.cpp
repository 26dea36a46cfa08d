// A classic "address.dat": load, save, reload.
#include "PalmAddr.h"
#include "StoreRoundTrip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return qvfuzz::StoreRoundTrip<PmAddrUtil>(data, size);
}
