// What every fuzz target shares: one scratch folder per process (on tmpfs when there is
// one, since the stores sync what they save), file helpers and the way a target reports
// a broken property so that libFuzzer keeps the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qvfuzz {

// The process's scratch folder: $QV_FUZZ_SCRATCH, else one made on first use and
// removed at exit. The debug log goes there too.
const std::string& WorkDir();
std::string WorkFile(const std::string& name);

bool WriteFile(const std::string& path, const uint8_t* data, size_t size);
std::vector<uint8_t> ReadFile(const std::string& path);

// Prints what broke and aborts, which libFuzzer reports as a crash with the input.
[[noreturn]] void Fail(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace qvfuzz
