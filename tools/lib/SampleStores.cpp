/*
 * Picks a storage family from a palm.exe version and hands one user's data folder to that family's
 * sample-store writer.
 */
#include "SampleStores.h"

#include "ClassicStores.h"
#include "Ex2Databases.h"
#include "ExStores.h"

namespace qvtools {

int SampleFamilyForVersion(const int version[4]) {
    const unsigned number = static_cast<unsigned>(version[0]) * 10000u +
                            static_cast<unsigned>(version[1]) * 100u +
                            static_cast<unsigned>(version[2]);
    if (number >= 60000u) return 3;
    if (number >= 40102u) return 2;
    return 1;
}

bool WriteSampleStoresForVersion(const std::string& userDataFolder, const int version[4],
                                 std::string* error) {
    switch (SampleFamilyForVersion(version)) {
    case 1:
        return WriteSampleClassicStores(userDataFolder, error);
    case 2:
        return exfile::WriteSampleExStores(userDataFolder, error);
    default:
        // Family 3, from versions 6.0 and up, lands here.
        return CreateEx2UserDatabases(userDataFolder, error);
    }
}

}  // namespace qvtools
