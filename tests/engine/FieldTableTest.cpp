// The twelve field tables and their locators, checked against the raw record layouts the
// stores read and write.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "PalmAddr.h"
#include "PalmAddrEx.h"
#include "PalmDate.h"
#include "PalmDateEx.h"
#include "PalmMemo.h"
#include "PalmMemoEx.h"
#include "PalmTodo.h"
#include "PalmTodoEx.h"
#include "Qvpdaddr.h"
#include "Qvpddate.h"
#include "Qvpdnote.h"
#include "Qvpdtask.h"

namespace {

// The store layout of one kind in each family.
struct KindLayouts {
    // Label used only in failure messages and traces.
    const char* name;
    const QVFamilyFields* families;
    const PmRecordLayout* classic;
    const PmRecordLayout* ex;
    const PmEx2Schema* ex2;
    // Expected entry counts per family: index 0 is the classic family, 1 the 4.1.2+ family, 2 the
    // 6.x family; their sum over all kinds is the 190 checked at the end of the first test.
    int counts[3];
};

// The data managers are function statics, so they are built once and stay alive after the call;
// the layout pointers taken from them are read by every test later.
std::vector<KindLayouts> AllKinds() {
    static PmAddrDataMgr addr1;
    static PmAddrExDataMgr addr2;
    static PmDateDataMgr date1;
    static PmDateExDataMgr date2;
    static PmTodoDataMgr todo1;
    static PmTodoExDataMgr todo2;
    static PmMemoDataMgr memo1;
    static PmMemoExDataMgr memo2;
    return {
        {"Contacts", QVAddrKind::kFamilies, addr1.Layout(), addr2.Layout(), &AddrEx2::kSchema, {25, 56, 63}},
        {"Calendar", QVDateKind::kFamilies, date1.Layout(), date2.Layout(), &DateEx2::kSchema, {6, 6, 8}},
        {"Tasks", QVTaskKind::kFamilies, todo1.Layout(), todo2.Layout(), &TodoEx2::kSchema, {6, 7, 7}},
        {"Memos", QVNoteKind::kFamilies, memo1.Layout(), memo2.Layout(), &MemoEx2::kSchema, {2, 2, 2}},
    };
}

// Derives the locator kind an entry must have. Dates of 8 bytes become OleDate only in family 2
// (the 4.1.2+ family); elsewhere they stay TimeT. For example, an 8-byte contact date in family 3
// is TimeT, with the 4-byte width checked below. Choice and any other type fall to the default.
QVLocKind Expected(const FieldDesc& entry, int family) {
    switch (entry.nType) {
    case QV_FIELD_TEXT: return QVLocKind::Text;
    case QV_FIELD_DATE:
    case QV_FIELD_DATETIME: return entry.nSize == 8 && family == 2 ? QVLocKind::OleDate : QVLocKind::TimeT;
    case QV_FIELD_BOOL: return entry.nSize == 1 ? QVLocKind::Flag8 : QVLocKind::Flag32;
    case QV_FIELD_INTEGER: return QVLocKind::Int;
    default: return QVLocKind::Choice;
    }
}

// Linear search that returns the first locator with the id, or nullptr when the family has none.
const QVFieldLoc* FindLoc(const QVFamilyFields& f, int id) {
    for (int i = 0; i < f.nLocCount; ++i)
        if (f.pLocs[i].nID == id) return &f.pLocs[i];
    return nullptr;
}

TEST(FieldTables, HoldTheirEntriesWithUniqueIds) {
    int total = 0;
    for (const KindLayouts& kind : AllKinds()) {
        for (int f = 0; f < 3; ++f) {
            const QVFamilyFields& fields = kind.families[f];
            EXPECT_EQ(fields.nCount, kind.counts[f]) << kind.name << " family " << f + 1;
            std::set<int> ids;
            for (int i = 0; i < fields.nCount; ++i) {
                const FieldDesc& e = fields.pTable[i];
                // set::insert reports false for an id already seen, which flags a duplicate within
                // one family.
                EXPECT_TRUE(ids.insert(e.nID).second) << kind.name << " id " << e.nID;
                EXPECT_GE(e.nType, QV_FIELD_TEXT);
                EXPECT_LE(e.nType, QV_FIELD_CHOICE);
                EXPECT_EQ(e.nChoiceCount, 0) << "choice lists are filled per working data, never statically";
                EXPECT_GT(std::strlen(e.szName), 0u);
                EXPECT_GT(std::strlen(e.szDesc), 0u);
            }
            total += fields.nCount;
        }
    }
    // 144 contact entries, plus 20 calendar, 20 task and 6 memo entries, give 190.
    EXPECT_EQ(total, 190);
}

// Pins values that the stores depend on exactly as the tables hold them, including a name that
// differs from its description.
TEST(FieldTables, KeepTheirOddities) {
    const FieldDesc* homeStreet = nullptr;
    // Searched by id rather than by position, because table order is not id order.
    for (int i = 0; i < QVAddrKind::kFamilies[2].nCount; ++i)
        if (QVAddrKind::kFamilies[2].pTable[i].nID == 24) homeStreet = &QVAddrKind::kFamilies[2].pTable[i];
    ASSERT_NE(homeStreet, nullptr);
    EXPECT_STREQ(homeStreet->szName, "Home Stret");
    EXPECT_STREQ(homeStreet->szDesc, "Home Street Address");
    // "Untimed" is a byte in the 6.x family and an int32 in the classic one.
    EXPECT_EQ(QVDateKind::kFamilies[2].pTable[3].nSize, 1);
    EXPECT_STREQ(QVDateKind::kFamilies[2].pTable[3].szName, "Untimed");
    EXPECT_EQ(QVDateKind::kFamilies[0].pTable[3].nSize, 4);
    EXPECT_STREQ(QVDateKind::kFamilies[0].pTable[3].szName, "Untimed");
    // The table order is the dialog's order, not the id order.
    EXPECT_EQ(QVAddrKind::kFamilies[1].pTable[0].nID, 6);
    // Index 62 is the last of the 63 entries in the 6.x contact table.
    EXPECT_EQ(QVAddrKind::kFamilies[2].pTable[62].nID, 3);
}

// Every entry has a locator of its own type into the field the store reads for its id,
// with room for the entry's size; no locator reaches an id outside the table.
TEST(FieldLocators, AddressTheStoresFieldsOfTheirIds) {
    for (const KindLayouts& kind : AllKinds()) {
        for (int f = 0; f < 3; ++f) {
            const QVFamilyFields& fields = kind.families[f];
            SCOPED_TRACE(std::string(kind.name) + " family " + std::to_string(f + 1));
            std::set<int> tableIds;
            for (int i = 0; i < fields.nCount; ++i) {
                const FieldDesc& e = fields.pTable[i];
                tableIds.insert(e.nID);
                const QVFieldLoc* loc = FindLoc(fields, e.nID);
                ASSERT_NE(loc, nullptr) << "id " << e.nID;
                EXPECT_EQ(loc->kind, Expected(e, f + 1)) << "id " << e.nID;
                if (e.nType == QV_FIELD_TEXT) {
                    // A text locator may be wider than the entry's size, but never narrower.
                    EXPECT_GE(loc->nWidth, static_cast<uint32_t>(e.nSize)) << "id " << e.nID;
                } else if (loc->kind != QVLocKind::TimeT || e.nSize != 8) {
                    EXPECT_EQ(loc->nWidth, static_cast<uint32_t>(e.nSize)) << "id " << e.nID;
                } else {
                    // Only families 1 and 3 reach here, since Expected turns an 8-byte family-2
                    // date into OleDate.
                    EXPECT_EQ(loc->nWidth, 4u) << "a 6.x contact date is a 32-bit column";
                }
                // Families 1 and 2 are checked against the .dat record layout and family 3 against
                // the 6.x column schema; both are indexed directly by the entry id.
                if (f < 2) {
                    const PmRecordLayout* layout = f == 0 ? kind.classic : kind.ex;
                    // Bounds-check the id before using it as an index into pFields.
                    ASSERT_LT(e.nID, layout->nFieldCount);
                    const PmFieldLayout& field = layout->pFields[e.nID];
                    EXPECT_EQ(field.nOffset, loc->nOffset) << "id " << e.nID;
                    EXPECT_EQ(field.nSize, loc->nWidth) << "id " << e.nID;
                    // OleDate is the only non-text kind stored in an eight-byte field; every flag,
                    // TimeT, Int and Choice maps to Int.
                    PmFieldKind want = loc->kind == QVLocKind::Text      ? PmFieldKind::Text
                                       : loc->kind == QVLocKind::OleDate ? PmFieldKind::Eight
                                                                         : PmFieldKind::Int;
                    EXPECT_EQ(field.kind, want) << "id " << e.nID;
                } else {
                    ASSERT_LT(e.nID, kind.ex2->count);
                    const PmEx2Column& column = kind.ex2->columns[e.nID];
                    EXPECT_EQ(column.offset, loc->nOffset) << "id " << e.nID << " " << column.name;
                    switch (loc->kind) {
                    case QVLocKind::Text:
                        EXPECT_EQ(column.kind, PM_EX2_TEXT);
                        EXPECT_EQ(column.size, loc->nWidth);
                        break;
                    case QVLocKind::Flag8: EXPECT_EQ(column.kind, PM_EX2_FLAG); break;
                    default:
                        // Anything other than text or a one-byte flag may sit in either an integer
                        // column or a numeric-text column.
                        EXPECT_TRUE(column.kind == PM_EX2_INT || column.kind == PM_EX2_NUMTEXT) << column.name;
                        break;
                    }
                }
            }
            // Reverse check: since every entry found a locator above, a locator whose id is absent
            // from the table shows it was left behind.
            for (int i = 0; i < fields.nLocCount; ++i)
                EXPECT_TRUE(tableIds.count(fields.pLocs[i].nID)) << "locator of id " << fields.pLocs[i].nID;
        }
    }
}

// Built without SetInfo, so no front class is attached; the address utility then has no tables and
// cannot initialise them. The note utility initialises anyway, but locates nothing for a null
// item.
TEST(FieldUtilities, WithoutAFrontClassOfferNothing) {
    CxQVPDAddrUtil addr;
    CxQVPDNoteUtil note;
    EXPECT_EQ(addr.GetFieldCount(), 0);
    EXPECT_EQ(addr.GetFieldTable(), nullptr);
    EXPECT_EQ(addr.GetFieldAt(0), nullptr);
    EXPECT_EQ(addr.FindField(3), nullptr);
    EXPECT_FALSE(addr.InitFieldTables());
    EXPECT_EQ(note.GetFieldCount(), 0);
    EXPECT_TRUE(note.InitFieldTables());
    EXPECT_EQ(note.GetTextField(nullptr, 3), nullptr);
}

}  // namespace
