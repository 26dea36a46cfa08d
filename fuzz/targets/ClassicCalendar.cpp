// A classic "datebook.dat": load, save, reload.
#include "PalmDate.h"
#include "StoreRoundTrip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return qvfuzz::StoreRoundTrip<PmDateUtil>(data, size);
}
