// An exported entry point that Palm Desktop's libraries have but the programs never
// call: it exists so that binding finds it, and answers every call with an error.
#pragma once

#define QV_PALM_STUB(name) \
    extern "C" __attribute__((visibility("default"))) long name() { return -1; }
#define QV_PALM_CALLED(name)
