// The four 4.1.2+ stores when another program changes their file around a load and a
// save (the cases are shared with the classic family).
#include "ChangedElsewhere.h"
#include "ExStoreKinds.h"

namespace elsewhere {
namespace {

using ExKind = exfile::Kind;

template <class Util>
Kind KindOf(ExKind kind, const char* name) {
    return {name, [] { return std::make_unique<StoreOf<Util>>(); },
            [kind](const std::string& path, bool large) {
                return exfile::WriteStore(path, exfile::SampleStore(kind, path, large ? 3000 : 6));
            }};
}

INSTANTIATE_TEST_SUITE_P(Ex, ChangedElsewhere,
                         ::testing::Values(KindOf<PmAddrExUtil>(ExKind::Contacts, "contacts"),
                                           KindOf<PmDateExUtil>(ExKind::Calendar, "calendar"),
                                           KindOf<PmMemoExUtil>(ExKind::Memos, "memos"),
                                           KindOf<PmTodoExUtil>(ExKind::Tasks, "tasks")),
                         KindName);

}  // namespace
}  // namespace elsewhere
