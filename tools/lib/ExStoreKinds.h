// The 4.1.2+ store class of each kind the writer knows, for tests and benchmarks that
// run one case over all four kinds.
#pragma once

#include <memory>

#include "ExStores.h"
#include "PalmAddrEx.h"
#include "PalmDateEx.h"
#include "PalmMemoEx.h"
#include "PalmTodoEx.h"

namespace exfile {

inline std::unique_ptr<PmDBExUtil> NewExStore(Kind kind) {
    switch (kind) {
    case Kind::Contacts: return std::make_unique<PmAddrExUtil>();
    case Kind::Memos: return std::make_unique<PmMemoExUtil>();
    case Kind::Calendar: return std::make_unique<PmDateExUtil>();
    case Kind::Tasks: return std::make_unique<PmTodoExUtil>();
    }
    return nullptr;
}

}  // namespace exfile
