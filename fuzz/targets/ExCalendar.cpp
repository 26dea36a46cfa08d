// A 4.1.2+ "datebook.dat": load, save, reload.
#include "PalmDateEx.h"
#include "StoreRoundTrip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return qvfuzz::StoreRoundTrip<PmDateExUtil>(data, size);
}
