// Internal invariants stay checked in the shipped programs: a broken one names the
// expression, the source file and the line, and stops the program.
#pragma once

[[noreturn]] void CxAssertFailed(const char* expr, const char* file, int line);

#define CX_ASSERT(expr) ((expr) ? (void)0 : CxAssertFailed(#expr, __FILE__, __LINE__))
