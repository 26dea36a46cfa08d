// Shared set-up of the front-class tests: a sample Palm Desktop of a chosen version with
// its user library bound, the data module for the 6.x databases, the debug log captured
// in a temporary folder, and writers of each family's stores for the first sample user.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ClassicStores.h"
#include "CxDebugUtil.h"
#include "DmMain.h"
#include "Ex2Databases.h"
#include "ExStores.h"
#include "PalmEnv.h"
#include "PalmInfo.h"
#include "SampleEnv.h"
#include "TestUtil.h"

namespace fronttest {

// A Palm Desktop version that selects each family for every kind.
inline std::array<int, 4> VersionOf(PmStoreFamily family)
{
    switch (family) {
    case PM_FAMILY_CLASSIC: return {4, 1, 1, 0};
    case PM_FAMILY_EX: return {4, 1, 2, 0};
    default: return {6, 0, 0, 0};
    }
}

inline const char* FamilyName(PmStoreFamily family)
{
    switch (family) {
    case PM_FAMILY_CLASSIC: return "Classic";
    case PM_FAMILY_EX: return "Ex";
    case PM_FAMILY_EX2: return "Ex2";
    default: return "None";
    }
}

inline std::string FamilyParamName(const ::testing::TestParamInfo<PmStoreFamily>& info)
{
    return FamilyName(info.param);
}

// Sets the local time zone for the life of the object.
class ScopedZone {
public:
    explicit ScopedZone(const char* zone) : m_env("TZ", zone) { tzset(); }
    ~ScopedZone() { tzset(); }

private:
    qvtest::ScopedEnv m_env;
};

// Palm Desktop's "no date" (31 December 2031 23:59:59 local time) as written in a zone
// that is offsetHours ahead of UTC.
inline int32_t NoDateWrittenAt(int offsetHours)
{
    return static_cast<int32_t>(1956527999 - offsetHours * 3600);
}

// A local time as the stores keep it, in the current zone.
inline int32_t LocalTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    struct tm t = {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = -1;
    return static_cast<int32_t>(mktime(&t));
}

class FrontTest : public ::testing::Test {
protected:
    static constexpr int32_t kUser = 1001;  // the first sample user

    void SetUp() override
    {
        dmMain = new TdmMain;
        AppDebugLog.SetLogFolder(dir.folder().c_str());
        AppDebugLog.EnableLog(true);
        AppDebugLog.SetLogLevel(3);
    }

    void TearDown() override
    {
        Unbind();
        delete dmMain;
        dmMain = nullptr;
        AppDebugLog.EnableLog(false);
        AppDebugLog.SetLogFolder("./");
    }

    // The sample Palm Desktop with palm.exe of the version, its user library bound. Each
    // gets a folder of its own: a bound library must not be written over.
    void MakeEnv(const std::array<int, 4>& version)
    {
        Unbind();
        qvtools::SampleEnvOptions options;
        for (int i = 0; i < 4; ++i) options.version[i] = version[i];
        std::string error;
        ASSERT_TRUE(qvtools::SampleEnv::Create(dir.file("sample" + std::to_string(++m_nEnvs)), options, &env, &error)) << error;
        registry.emplace("KORVANE_REGISTRY", env.registryFolder.c_str());
        ASSERT_TRUE(LoadUserDataDll());
    }
    void MakeEnv(PmStoreFamily family) { MakeEnv(VersionOf(family)); }

    // Lets go of the user library: the binder releases it before looking for Palm
    // Desktop, and finds none.
    void Unbind()
    {
        qvtest::ScopedEnv none("KORVANE_REGISTRY", dir.file("no-registry").c_str());
        LoadUserDataDll();
    }

    std::string UserFile(const std::string& folder, const std::string& file)
    {
        std::string path = env.userDataFolders.at(0) + folder;
        std::filesystem::create_directories(path);
        return path + (path.back() == '/' ? "" : "/") + file;
    }

    std::string ClassicPath(qvtools::ClassicKind kind)
    {
        return UserFile(qvtools::ClassicStoreFolder(kind), qvtools::ClassicStoreFile(kind));
    }

    std::string ExPath(exfile::Kind kind)
    {
        switch (kind) {
        case exfile::Kind::Contacts: return UserFile("address/", "address.dat");
        case exfile::Kind::Memos: return UserFile("memopad/", "memopad.dat");
        case exfile::Kind::Calendar: return UserFile("datebook/", "datebook.dat");
        default: return UserFile("todo/", "todo.dat");
        }
    }

    std::string Ex2Path(qvtools::Ex2Kind kind)
    {
        return UserFile(qvtools::Ex2FolderName(kind), qvtools::Ex2FileName(kind));
    }

    // A classic store of the kind with the records, categories 1 "Business" (ID 1) and
    // 2 "Personal" (ID 5).
    std::string WriteClassic(qvtools::ClassicKind kind, const std::vector<qvtools::ClassicRecord>& records)
    {
        std::string path = ClassicPath(kind);
        qvtools::ClassicStore store = qvtools::EmptyClassicStore(kind);
        store.dbName = path;
        store.categories = {{1, 1, 0, "Business", ""}, {2, 5, 0, "Personal", ""}};
        store.records = records;
        EXPECT_TRUE(qvtools::WriteClassicStore(path, store));
        return path;
    }

    // A 4.1.2+ store of the kind with the records, categories "Business" (ID 1) and
    // "Personal" (ID 2).
    std::string WriteEx(exfile::Kind kind, const std::vector<exfile::Record>& records)
    {
        std::string path = ExPath(kind);
        exfile::Store store = exfile::DefaultStore(kind, path);
        store.categories = {{1, 1, 0, "Business", "Business"}, {2, 2, 0, "Personal", "Personal"}};
        store.records = records;
        exfile::SetCountBytes(store);
        EXPECT_TRUE(exfile::WriteStore(path, store));
        return path;
    }

    // A 6.x database of the kind with the rows, categories "Business" (1) and "Personal" (2).
    std::string WriteEx2(qvtools::Ex2Kind kind, const std::vector<qvtools::Ex2Row>& rows)
    {
        std::string path = Ex2Path(kind);
        qvtools::Ex2DatabaseSpec spec;
        spec.categories = {{1, "Business"}, {2, "Personal"}};
        spec.rows = rows;
        std::string error;
        EXPECT_TRUE(qvtools::CreateEx2Database(path, kind, spec, &error)) << error;
        return path;
    }

    std::string Log() { return qvtest::ReadText(dir.file("appdebug.log")); }

    qvtest::TempDir dir;
    qvtools::SampleEnv env;
    std::optional<qvtest::ScopedEnv> registry;

private:
    int m_nEnvs = 0;
};

// A 4.1.2+ record of the kind's default schema with the integers and texts set.
inline exfile::Record ExRecord(exfile::Kind kind, std::initializer_list<std::pair<int, int32_t>> ints,
                               std::initializer_list<std::pair<int, std::string>> texts)
{
    exfile::Record r = exfile::DefaultRecord(kind);
    for (const auto& [pos, value] : ints) r.fields.at(pos).value = value;
    for (const auto& [pos, text] : texts) r.fields.at(pos).text = text;
    return r;
}

// A zeroed heap item, freed with free() as the front classes free theirs.
template <class Item>
struct ItemBlock {
    ItemBlock() : p(static_cast<Item*>(std::calloc(1, sizeof(Item)))) {}
    ~ItemBlock() { std::free(p); }
    ItemBlock(const ItemBlock&) = delete;
    ItemBlock& operator=(const ItemBlock&) = delete;
    Item* operator->() { return p; }
    Item* get() { return p; }
    Item* p;
};

// A zeroed heap common record (they are too large to copy around freely).
template <class Record>
struct RecordBlock {
    RecordBlock() : p(static_cast<Record*>(std::calloc(1, sizeof(Record)))) {}
    ~RecordBlock() { std::free(p); }
    RecordBlock(const RecordBlock&) = delete;
    RecordBlock& operator=(const RecordBlock&) = delete;
    Record* operator->() { return p; }
    Record* get() { return p; }
    Record* p;
};

// The records of a manager, in its order.
template <class Mgr>
auto RecordsOf(Mgr* mgr)
{
    std::vector<decltype(mgr->GetFirst())> out;
    for (auto* r = mgr->GetFirst(); r != nullptr; r = mgr->GetNext()) out.push_back(r);
    return out;
}

inline std::string SysTimeText(const SYSTEMTIME& t)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02u", t.wYear, t.wMonth, t.wDay, t.wHour,
                  t.wMinute, t.wSecond);
    return buf;
}

}  // namespace fronttest
