// Shared set-up of the engine's store tests: per kind, its front class, utility, common
// record and the writers of small stores of each family; comparison of raw records field
// by field through the stores' own layouts.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../front/FrontFixture.h"
#include "PalmAddr.h"
#include "PalmDate.h"
#include "PalmMemo.h"
#include "PalmTodo.h"
#include "ProcRun.h"

namespace enginetest {

struct AddrKind {
    using Info = PmAddrInfo;
    using Util = CxQVPDAddrUtil;
    using Traits = QVAddrKind;
    using Comm = CommAddrRecord;
    using Mgr1 = PmAddrDataMgr;
    using Mgr2 = PmAddrExDataMgr;
    static constexpr int32_t kFlag = QV_KIND_ADDR;
    static constexpr qvtools::ClassicKind kClassic = qvtools::ClassicKind::Addr;
    static constexpr exfile::Kind kEx = exfile::Kind::Contacts;
    static constexpr qvtools::Ex2Kind kEx2 = qvtools::Ex2Kind::Addr;
};
struct DateKind {
    using Info = PmDateInfo;
    using Util = CxQVPDDateUtil;
    using Traits = QVDateKind;
    using Comm = CommDateRecord;
    using Mgr1 = PmDateDataMgr;
    using Mgr2 = PmDateExDataMgr;
    static constexpr int32_t kFlag = QV_KIND_DATE;
    static constexpr qvtools::ClassicKind kClassic = qvtools::ClassicKind::Date;
    static constexpr exfile::Kind kEx = exfile::Kind::Calendar;
    static constexpr qvtools::Ex2Kind kEx2 = qvtools::Ex2Kind::Date;
};
struct TaskKind {
    using Info = PmTodoInfo;
    using Util = CxQVPDTaskUtil;
    using Traits = QVTaskKind;
    using Comm = CommTaskRecord;
    using Mgr1 = PmTodoDataMgr;
    using Mgr2 = PmTodoExDataMgr;
    static constexpr int32_t kFlag = QV_KIND_TASK;
    static constexpr qvtools::ClassicKind kClassic = qvtools::ClassicKind::Todo;
    static constexpr exfile::Kind kEx = exfile::Kind::Tasks;
    static constexpr qvtools::Ex2Kind kEx2 = qvtools::Ex2Kind::Todo;
};
struct NoteKind {
    using Info = PmMemoInfo;
    using Util = CxQVPDNoteUtil;
    using Traits = QVNoteKind;
    using Comm = CommNoteRecord;
    using Mgr1 = PmMemoDataMgr;
    using Mgr2 = PmMemoExDataMgr;
    static constexpr int32_t kFlag = QV_KIND_NOTE;
    static constexpr qvtools::ClassicKind kClassic = qvtools::ClassicKind::Memo;
    static constexpr exfile::Kind kEx = exfile::Kind::Memos;
    static constexpr qvtools::Ex2Kind kEx2 = qvtools::Ex2Kind::Memo;
};

// One record to write: its ID and the texts of chosen field ids.
struct SampleRecord {
    int32_t id;
    std::map<int, std::string> texts;
};

// The text a sample record holds in a field of the table.
inline std::string SampleText(int32_t recordID, int fieldID) {
    return "r" + std::to_string(recordID) + "f" + std::to_string(fieldID) + "ab";
}

template <class K>
class EngineTest : public fronttest::FrontTest {
protected:
    const QVFamilyFields& Fields(PmStoreFamily family) { return K::Traits::kFamilies[family - 1]; }

    // Records with the ids, each with its sample text in every text field of the table.
    std::vector<SampleRecord> SampleRecords(PmStoreFamily family, std::initializer_list<int32_t> ids) {
        std::vector<SampleRecord> out;
        for (int32_t id : ids) {
            SampleRecord r{id, {}};
            const QVFamilyFields& f = Fields(family);
            for (int i = 0; i < f.nCount; ++i)
                if (f.pTable[i].nType == QV_FIELD_TEXT) r.texts[f.pTable[i].nID] = SampleText(id, f.pTable[i].nID);
            out.push_back(r);
        }
        return out;
    }

    // Writes the kind's store of the family for the first sample user.
    void WriteStore(PmStoreFamily family, const std::vector<SampleRecord>& records) {
        if (family == PM_FAMILY_CLASSIC) {
            qvtools::ClassicStore empty = qvtools::EmptyClassicStore(K::kClassic);
            std::vector<qvtools::ClassicRecord> rows;
            for (const SampleRecord& r : records) {
                qvtools::ClassicRecord row;
                for (size_t pos = 0; pos < empty.fieldTypes.size(); ++pos) {
                    uint16_t type = empty.fieldTypes[pos];
                    auto text = r.texts.find(static_cast<int>(pos));
                    if (type == 5)
                        row.push_back(qvtools::ClassicField::T(text != r.texts.end() ? text->second : ""));
                    else if (type == 8)
                        row.push_back(qvtools::ClassicField::R(qvtools::ClassicRepeat{}));
                    else
                        row.push_back(qvtools::ClassicField::I(pos == 0 ? r.id : 0, type));
                }
                rows.push_back(row);
            }
            WriteClassic(K::kClassic, rows);
        } else if (family == PM_FAMILY_EX) {
            std::vector<exfile::Record> rows;
            for (const SampleRecord& r : records) {
                exfile::Record row = exfile::DefaultRecord(K::kEx);
                row.fields.at(0).value = r.id;
                for (const auto& [pos, text] : r.texts) row.fields.at(static_cast<size_t>(pos)).text = text;
                rows.push_back(row);
            }
            WriteEx(K::kEx, rows);
        } else {
            const PmEx2Schema& schema = K::Traits::Ex2Schema();
            std::vector<qvtools::Ex2Row> rows;
            for (const SampleRecord& r : records) {
                qvtools::Ex2Row row = {{"Record ID", qvtools::Ex2Value{int64_t{r.id}}},
                                       {"Status", qvtools::Ex2Value{int64_t{0}}}};
                for (const auto& [id, text] : r.texts) row.push_back({schema.names[id], qvtools::Ex2Value{text}});
                rows.push_back(row);
            }
            WriteEx2(K::kEx2, rows);
        }
    }

    // The common records of a loaded front class, by record ID.
    static std::map<int, typename K::Comm*> RecordsByID(typename K::Info& info) {
        std::map<int, typename K::Comm*> out;
        for (auto* r : fronttest::RecordsOf(info.GetCommMgr())) out[K::Util::RecordIDOf(r->pInfoItem)] = r;
        return out;
    }

    // The level-0 lines of the debug log that hold the text.
    int LinesWith(const char* text) {
        std::istringstream log(qvtest::ReadText(this->dir.file("appdebug.log")));
        int n = 0;
        for (std::string line; std::getline(log, line);)
            n += line.find("[!!!]") != std::string::npos && line.find(text) != std::string::npos;
        return n;
    }

    // The text field of each record as a new load of the user's store finds it.
    std::map<int, std::string> Reloaded(int field) {
        typename K::Info again;
        EXPECT_TRUE(again.LoadByUser(kUser));
        typename K::Util util;
        util.SetInfo(&again);
        std::map<int, std::string> out;
        for (auto& [id, rec] : RecordsByID(again)) {
            const char* text = util.GetTextField(rec->pInfoItem, field);
            out[id] = text ? text : "<none>";
        }
        return out;
    }
};

// A definition of the field: text operations by the given op; set values elsewhere.
inline FieldUpdateDef MakeDef(int fieldID) {
    FieldUpdateDef def;
    std::memset(&def, 0, sizeof def);
    def.nFieldID = fieldID;
    return def;
}

inline FieldUpdateDef* HeapDef(const FieldUpdateDef& def) {
    auto* p = static_cast<FieldUpdateDef*>(std::malloc(sizeof def));
    std::memcpy(p, &def, sizeof def);
    return p;
}

// A list that frees its definitions.
struct DefList {
    CxList list;
    ~DefList() { list.RemoveAll(true); }
    void Add(const FieldUpdateDef& def) { list.Add(HeapDef(def)); }
};

// Puts the kind's utility into the run's data.
inline void SetUtil(QVRunData& data, CxQVPDAddrUtil* util) { data.pAddrUtil = util; }
inline void SetUtil(QVRunData& data, CxQVPDDateUtil* util) { data.pDateUtil = util; }
inline void SetUtil(QVRunData& data, CxQVPDTaskUtil* util) { data.pTaskUtil = util; }
inline void SetUtil(QVRunData& data, CxQVPDNoteUtil* util) { data.pNoteUtil = util; }

// The update run of the kind over the chosen records with the definitions.
template <class Util>
QVRunResult RunChosen(int32_t kindFlag, Util& util, CxList& chosen, CxList& defs) {
    QVRunData data;
    data.nAppFlag = kindFlag;
    data.pChosenRecords = &chosen;
    data.pUpdateDefs = &defs;
    SetUtil(data, &util);
    return RunUpdate(data);
}

// The raw record of an item of the family as bytes.
template <class Item>
const unsigned char* RawBytes(const Item* item) {
    return reinterpret_cast<const unsigned char*>(&item->Raw);
}

// The positions at which two raw records of the family differ, by the store's layout.
template <class K>
std::set<int> DifferingFields(PmStoreFamily family, const void* a, const void* b) {
    std::set<int> out;
    auto at = [](const void* rec, uint32_t offset) { return static_cast<const unsigned char*>(rec) + offset; };
    if (family == PM_FAMILY_EX2) {
        const PmEx2Schema& schema = K::Traits::Ex2Schema();
        for (int i = 0; i < schema.count; ++i) {
            const PmEx2Column& c = schema.columns[i];
            bool same = true;
            switch (c.kind) {
            case PM_EX2_TEXT:
                same = std::strncmp(reinterpret_cast<const char*>(at(a, c.offset)),
                                    reinterpret_cast<const char*>(at(b, c.offset)), c.size) == 0;
                break;
            case PM_EX2_INT:
            case PM_EX2_NUMTEXT: same = std::memcmp(at(a, c.offset), at(b, c.offset), 4) == 0; break;
            case PM_EX2_FLAG: same = *at(a, c.offset) == *at(b, c.offset); break;
            default: break;
            }
            if (!same) out.insert(i);
        }
        return out;
    }
    typename K::Mgr1 mgr1;
    typename K::Mgr2 mgr2;
    const PmRecordLayout* layout = family == PM_FAMILY_CLASSIC ? mgr1.Layout() : mgr2.Layout();
    for (int i = 0; i < layout->nFieldCount; ++i) {
        const PmFieldLayout& f = layout->pFields[i];
        bool same = true;
        switch (f.kind) {
        case PmFieldKind::Text:
            same = std::strncmp(reinterpret_cast<const char*>(at(a, f.nOffset)),
                                reinterpret_cast<const char*>(at(b, f.nOffset)), f.nSize) == 0;
            break;
        case PmFieldKind::Blob: {
            const auto* x = reinterpret_cast<const PmBlob*>(at(a, f.nOffset));
            const auto* y = reinterpret_cast<const PmBlob*>(at(b, f.nOffset));
            same = x->nTag == y->nTag && x->nCount == y->nCount && x->nHeader1 == y->nHeader1 &&
                   x->nHeader2 == y->nHeader2 && x->nSize == y->nSize &&
                   (x->nSize == 0 || (x->pData && y->pData && std::memcmp(x->pData, y->pData, x->nSize) == 0));
            break;
        }
        default: same = std::memcmp(at(a, f.nOffset), at(b, f.nOffset), f.nSize) == 0; break;
        }
        if (!same) out.insert(i);
    }
    return out;
}

// The position of the status word in the family's schema.
inline int StatusPosition(PmStoreFamily family) { return family == PM_FAMILY_EX ? 2 : 1; }

template <class Item>
int32_t StatusOf(const Item* item) {
    switch (item->nFamily) {
    case PM_FAMILY_CLASSIC: return PmStatusOf(&item->Raw.Classic);
    case PM_FAMILY_EX: return PmStatusOf(&item->Raw.Ex);
    default: return PmStatusOf(&item->Raw.Ex2);
    }
}

}  // namespace enginetest
