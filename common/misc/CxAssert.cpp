/*
 * Prints a failed assertion's expression, file and line to stderr, then aborts; null texts print
 * empty.
 */
#include "CxAssert.h"

#include <cstdio>
#include <cstdlib>

void CxAssertFailed(const char* expr, const char* file, int line)
{
    std::fprintf(stderr, "Assertion failed: %s, file %s, line %d\n", expr ? expr : "",
                 file ? file : "", line);
    std::fflush(stderr);
    std::abort();
}
