#pragma once

#include <string>

namespace qvtools {

// Storage family that a palm.exe version selects for contacts and memos:
// 1 classic ".dat", 2 ".dat" with the "PalmSG Database" header, 3 6.x databases.
int SampleFamilyForVersion(const int version[4]);

// Writes the sample stores of all four kinds below one user's data folder, in the
// family that the version selects.
bool WriteSampleStoresForVersion(const std::string& userDataFolder, const int version[4],
                                 std::string* error = nullptr);

}  // namespace qvtools
