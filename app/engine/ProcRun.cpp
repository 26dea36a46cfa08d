#include "ProcRun.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "CxDebugUtil.h"

unsigned UpdatedCount = 0;

namespace {

template <class Util, class Record>
bool UpdateRecordOf(Util* util, CxList* defs, Record* record) {
    if (!record || !util || !defs) return false;
    auto* item = record->pInfoItem;
    if (!item) return false;
    if (defs->GetCount() == 0) return true;
    // The record as it was, to put back when any part of the change fails: only what
    // its texts use is copied, into a zeroed buffer that serves every record of the run.
    static thread_local std::vector<unsigned char> before;
    if (before.size() != sizeof item->Raw) {
        try {
            before.assign(sizeof item->Raw, 0);
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    const PmRooms& rooms = Util::RawRooms(item->nFamily);
    const size_t size = Util::RawSize(item->nFamily);
    PmSyncUsed(rooms, static_cast<const void*>(&item->Raw), before.data(), size);
    const FieldUpdateDef* failed = nullptr;
    bool applied = true;
    for (uint32_t i = 0; i < defs->GetCount() && applied; ++i) {
        failed = static_cast<const FieldUpdateDef*>(defs->GetAt(i));
        applied = util->ApplyDefinition(item, failed);
    }
    const bool ok = applied && util->MarkChanged(item);
    if (!ok) {
        PmSyncUsed(rooms, before.data(), static_cast<void*>(&item->Raw), size);
        const std::string name = util->RecordNameOf(item);
        if (applied)
            CX_LOG(0, "%s was not taken by its store; it is left unchanged.", name.c_str());
        else
            CX_LOG(0, "%s: the change of field %d cannot be made; the record is left unchanged.", name.c_str(),
                   failed ? failed->nFieldID : -1);
    }
    return ok;
}

template <class Util, class Record>
QVRunResult RunOver(Util* util, const QVRunData& data, const QVRunProgress& progress,
                    bool (*update)(Util*, CxList*, Record*)) {
    QVRunResult result;
    const unsigned n = data.pChosenRecords ? data.pChosenRecords->GetCount() : 0;
    result.nChosen = n;
    if (util) util->BeginRun();
    for (unsigned i = 0; i < n; ++i) {
        auto* record = static_cast<Record*>(data.pChosenRecords->GetAt(i));
        const int lockRefusals = util ? util->LockRefusals() : 0;
        const int changedElsewhere = util ? util->ChangedElsewhere() : 0;
        if (update(util, data.pUpdateDefs, record)) {
            ++UpdatedCount;
        } else {
            ++result.nFailed;
            if (util && util->LockRefusals() != lockRefusals)
                ++result.nHeldOff;
            else if (util && util->ChangedElsewhere() != changedElsewhere)
                ++result.nChangedElsewhere;
        }
        if (progress) progress(i, ProgressPosition(i, n));
    }
    result.nUpdated = UpdatedCount;
    if (util && util->GetInfo()) result.leftoverFiles = util->GetInfo()->LeftoverFiles();
    if (UpdatedCount > 0 && util && util->GetInfo()) {
        result.bSaveTried = true;
        result.bSaved = util->GetInfo()->Save();
        result.strKeptFile = util->GetInfo()->SaveKeptFile();
        result.eSaveCause = util->GetInfo()->SaveCause();
        result.saveNotes = util->GetInfo()->SaveNotes();
        if (!result.bSaved) {
            result.bStoreAsItWas = util->GetInfo()->SaveLeftStoreAsItWas();
            CX_LOG(0, "%s", "The updated records could not be saved.");
        }
    }
    // Asked once the store has done its last write: no record is counted as in the file at
    // the path.
    if (util && util->GetInfo() && util->GetInfo()->StoreReplaced()) {
        result.bStoreReplaced = true;
        result.nWrittenBeforeReplacement = result.nUpdated;
        result.nUpdated = 0;
        const auto* store = util->GetInfo()->GetEx2Util();
        result.bChangesLeftInLog = store && store->CommitsLeftInLog();
    }
    return result;
}

}  // namespace

int ProgressPosition(unsigned index, unsigned count) {
    if (count == 0) return 100;
    const double step = 100.0 / count;
    return static_cast<int>((index + 1) * step);
}

bool UpdateAddrRecord(CxQVPDAddrUtil* util, CxList* defs, CommAddrRecord* record) {
    return UpdateRecordOf(util, defs, record);
}
bool UpdateDateRecord(CxQVPDDateUtil* util, CxList* defs, CommDateRecord* record) {
    return UpdateRecordOf(util, defs, record);
}
bool UpdateTaskRecord(CxQVPDTaskUtil* util, CxList* defs, CommTaskRecord* record) {
    return UpdateRecordOf(util, defs, record);
}
bool UpdateNoteRecord(CxQVPDNoteUtil* util, CxList* defs, CommNoteRecord* record) {
    return UpdateRecordOf(util, defs, record);
}

QVRunResult RunUpdate(const QVRunData& data, const QVRunProgress& progress) {
    UpdatedCount = 0;
    switch (data.nAppFlag) {
    case QV_KIND_ADDR: return RunOver(data.pAddrUtil, data, progress, &UpdateAddrRecord);
    case QV_KIND_DATE: return RunOver(data.pDateUtil, data, progress, &UpdateDateRecord);
    case QV_KIND_TASK: return RunOver(data.pTaskUtil, data, progress, &UpdateTaskRecord);
    case QV_KIND_NOTE: return RunOver(data.pNoteUtil, data, progress, &UpdateNoteRecord);
    default: {
        // Nothing is called for another kind; the records count as not updated.
        QVRunResult result;
        result.nChosen = data.pChosenRecords ? data.pChosenRecords->GetCount() : 0;
        result.nFailed = result.nChosen;
        return result;
    }
    }
}
