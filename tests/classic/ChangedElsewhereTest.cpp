// The four classic stores when another program changes their file around a load and a
// save (the cases are shared with the 4.1.2+ family).
#include "ChangedElsewhere.h"
#include "ClassicStores.h"
#include "PalmAddr.h"
#include "PalmDate.h"
#include "PalmMemo.h"
#include "PalmTodo.h"

namespace elsewhere {
namespace {

using qvtools::ClassicKind;

template <class Util>
Kind KindOf(ClassicKind kind, const char* name) {
    return {name, [] { return std::make_unique<StoreOf<Util>>(); },
            [kind](const std::string& path, bool large) {
                return qvtools::WriteClassicStore(path, large ? qvtools::GeneratedClassicStore(kind, 3000, path)
                                                              : qvtools::SampleClassicStore(kind, path));
            }};
}

INSTANTIATE_TEST_SUITE_P(Classic, ChangedElsewhere,
                         ::testing::Values(KindOf<PmAddrUtil>(ClassicKind::Addr, "contacts"),
                                           KindOf<PmDateUtil>(ClassicKind::Date, "calendar"),
                                           KindOf<PmMemoUtil>(ClassicKind::Memo, "memos"),
                                           KindOf<PmTodoUtil>(ClassicKind::Todo, "tasks")),
                         KindName);

}  // namespace
}  // namespace elsewhere
