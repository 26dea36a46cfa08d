// The ".dat" store targets: an input that loads must save, the saved file must load
// again, the reload must hold the same records, categories and schema as the first
// load, and saving the reload must give the bytes of the first save.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "PalmDatLayout.h"

namespace qvfuzz {

// The members a repeat field carries for its kind; a kind-0 rule carries none, even
// when the file held a class record for it.
bool SameRepeat(const PmRepeatInfo& a, const PmRepeatInfo& b);
bool SameRepeatExtra(const PmRepeatExtra& a, const PmRepeatExtra& b);

// An empty text when the two loads agree, else what differs.
std::string CompareRecords(PmDatRecList& first, PmDatRecList& again);
std::string CompareCategories(PmCategoryMgr* first, PmCategoryMgr* again);
std::string CompareSchemas(const PmDatSchema& first, const PmDatSchema& again);

// What one kind of store adds beyond records, categories and schema.
template <class Store>
std::string CompareKindData(const Store& first, const Store& again) {
    if constexpr (requires { first.GetTableText(); }) {
        if (std::string(first.GetTableText()) != again.GetTableText()) return "table text";
    }
    if constexpr (requires { first.GetCustomLabel(0); }) {
        for (int i = 0; i < 9; ++i)
            if (std::string(first.GetCustomLabel(i)) != again.GetCustomLabel(i))
                return "custom label " + std::to_string(i);
    }
    return "";
}

template <class Store>
int StoreRoundTrip(const uint8_t* data, size_t size) {
    const std::string path = WorkFile("store.dat");
    if (!WriteFile(path, data, size)) Fail("cannot write %s", path.c_str());
    Store first;
    if (!first.Load(path.c_str())) return 0;
    if (!first.Save()) Fail("a store that loaded could not be saved");
    const std::vector<uint8_t> saved = ReadFile(path);

    Store again;
    if (!again.Load(path.c_str())) Fail("the saved store does not load again");
    std::string diff = CompareRecords(*first.GetDataMgr(), *again.GetDataMgr());
    if (diff.empty()) diff = CompareCategories(first.GetCategoryMgr(), again.GetCategoryMgr());
    if (diff.empty()) diff = CompareSchemas(first.GetSchema(), again.GetSchema());
    if (diff.empty()) diff = CompareKindData(first, again);
    if (!diff.empty()) Fail("the reload differs from the first load: %s", diff.c_str());

    if (!again.Save()) Fail("the reloaded store could not be saved");
    if (ReadFile(path) != saved) Fail("saving the reload gives other bytes than the first save");
    return 0;
}

}  // namespace qvfuzz
