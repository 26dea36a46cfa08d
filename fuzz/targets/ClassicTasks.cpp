// A classic "todo.dat": load, save, reload.
#include "PalmTodo.h"
#include "StoreRoundTrip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return qvfuzz::StoreRoundTrip<PmTodoUtil>(data, size);
}
