// A 4.1.2+ "todo.dat": load, save, reload.
#include "PalmTodoEx.h"
#include "StoreRoundTrip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return qvfuzz::StoreRoundTrip<PmTodoExUtil>(data, size);
}
