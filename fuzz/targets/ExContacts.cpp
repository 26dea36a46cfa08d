// A 4.1.2+ "address.dat": load, save, reload.
#include "PalmAddrEx.h"
#include "StoreRoundTrip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return qvfuzz::StoreRoundTrip<PmAddrExUtil>(data, size);
}
