/*
 * Applies a list of field-change definitions to each chosen record of one kind and reports what
 * happened. RunUpdate clears UpdatedCount and picks the kind's utility. RunOver then walks the
 * records through the kind's Update*Record, which uses UpdateRecordOf to apply every definition
 * and the changed mark, copying the record's raw bytes back when any step fails. Around each
 * record RunOver compares the utility's refusal counters to sort failures by cause, and it names
 * the first few failures through RecordLabel. After the loop the store is saved only when a record
 * was accepted.
 */
#include "ProcRun.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "CxDebugUtil.h"

// A global: RunUpdate sets it to 0, and RunOver adds one per accepted record and copies it into
// nUpdated. A RunOver not started through RunUpdate would also count the previous run's records.
unsigned UpdatedCount = 0;

namespace {

// The first words of a text: its first line, its runs of blanks made one, cut at a word
// once it is longer than a glance takes in.
std::string FirstWords(const char* text, size_t room) {
    // A cut happens only where a blank is followed by another word and the kept text already has
    // 40 or more characters. One word longer than 40 therefore stays whole, and a short text never
    // gets the dots.
    constexpr size_t kMost = 40;
    std::string words;
    bool blank = false;
    for (size_t i = 0; i < room && text[i] != '\0' && text[i] != '\r' && text[i] != '\n'; ++i) {
        const bool isBlank = text[i] == ' ' || text[i] == '\t';
        if (isBlank) {
            blank = !words.empty();
            continue;
        }
        if (blank) {
            if (words.size() >= kMost) return words + "...";
            words += ' ';
        }
        blank = false;
        words += text[i];
    }
    return words;
}

template <size_t N>
std::string FirstWords(const char (&text)[N]) {
    return FirstWords(text, N);
}

// The name the log lines give a record: as a user knows it, with the store's own name.
template <class Util, class Item, class Record>
std::string LoggedName(const Util* util, const Item* item, const Record* record) {
    const std::string label = RecordLabel(*record);
    const std::string name = util->RecordNameOf(item);
    return label.empty() ? name : "\"" + label + "\" (" + name + ")";
}

// A null record, util, defs or pInfoItem gives false. An empty definition list gives true without
// snapshot, definitions or MarkChanged, so RunOver counts the record as updated.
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
    // Stops at the first definition that fails, leaving failed pointing at it for the log. The
    // definitions before it have already written to the record; the restore below undoes them.
    for (uint32_t i = 0; i < defs->GetCount() && applied; ++i) {
        failed = static_cast<const FieldUpdateDef*>(defs->GetAt(i));
        applied = util->ApplyDefinition(item, failed);
    }
    const bool ok = applied && util->MarkChanged(item);
    if (!ok) {
        PmSyncUsed(rooms, before.data(), static_cast<void*>(&item->Raw), size);
        const std::string name = LoggedName(util, item, record);
        // If applied is still true, every definition worked and the store refused the record.
        // Otherwise the failing definition's field id is logged, or -1 when the list held a null
        // entry.
        if (applied)
            CX_LOG(0, "%s was not taken by its store; it is left unchanged.", name.c_str());
        else
            CX_LOG(0, "%s: the change of field %d cannot be made; the record is left unchanged.", name.c_str(),
                   failed ? failed->nFieldID : -1);
    }
    return ok;
}

// Counts a record left unchanged under the cause whose refusals grew while it was tried.
void CountCause(const QVRefusals& before, const QVRefusals& after, QVRunResult* result) {
    // The order of these tests decides the cause when several counters grew, since only the first
    // one is counted. When none grew, as after a failed definition, nothing is counted, so the
    // causes can add up to less than nFailed.
    if (after.locked != before.locked)
        ++result->nHeldOff;
    else if (after.changedElsewhere != before.changedElsewhere)
        ++result->nChangedElsewhere;
    else if (after.rowsGone != before.rowsGone)
        ++result->nRowsGone;
    else if (after.noRoom != before.noRoom)
        ++result->nNoRoom;
    else if (after.folderNotWritable != before.folderNotWritable)
        ++result->nFolderNotWritable;
    else if (after.fileNotWritable != before.fileNotWritable)
        ++result->nFileNotWritable;
    else if (after.notHeld != before.notHeld)
        ++result->nNotHeld;
}

// A null record or null util makes update return false, so that record counts as failed. A null
// util also skips BeginRun, the cause count and every store query, the save included.
template <class Util, class Record>
QVRunResult RunOver(Util* util, const QVRunData& data, const QVRunProgress& progress,
                    bool (*update)(Util*, CxList*, Record*)) {
    QVRunResult result;
    const unsigned n = data.pChosenRecords ? data.pChosenRecords->GetCount() : 0;
    result.nChosen = n;
    if (util) util->BeginRun();
    for (unsigned i = 0; i < n; ++i) {
        auto* record = static_cast<Record*>(data.pChosenRecords->GetAt(i));
        const QVRefusals before = util ? util->Refusals() : QVRefusals();
        if (update(util, data.pUpdateDefs, record)) {
            ++UpdatedCount;
        } else {
            ++result.nFailed;
            if (util) CountCause(before, util->Refusals(), &result);
            // Only the first kNamedLeftUnchanged failures are named, empty labels included. A null
            // record is counted but never named.
            if (record && result.leftUnchangedNames.size() < QVRunResult::kNamedLeftUnchanged)
                result.leftUnchangedNames.push_back(RecordLabel(*record));
        }
        if (progress) progress(i, ProgressPosition(i, n));
    }
    result.nUpdated = UpdatedCount;
    if (util && util->GetInfo()) result.leftoverFiles = util->GetInfo()->LeftoverFiles();
    // With no accepted record, bSaveTried and bSaved stay false, while leftover files above are
    // reported either way.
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
        // The written count moves to nWrittenBeforeReplacement and nUpdated becomes 0.
        // nHeldInPlace is read only when something was written; otherwise it stays -1.
        result.bStoreReplaced = true;
        result.nWrittenBeforeReplacement = result.nUpdated;
        result.nUpdated = 0;
        auto* store = util->GetInfo()->GetEx2Util();
        result.bChangesLeftInLog = store && store->CommitsLeftInLog();
        if (store && result.nWrittenBeforeReplacement > 0) result.nHeldInPlace = store->WrittenHeldAtPath();
    }
    return result;
}

}  // namespace

// Joins the first name, last name and company, putting a space or comma only between parts
// present. A record with just a last name and a company gives "Last, Company".
std::string RecordLabel(const CommAddrRecord& record) {
    std::string name = FirstWords(record.szFirstName);
    const std::string last = FirstWords(record.szLastName);
    if (!last.empty()) name += (name.empty() ? "" : " ") + last;
    const std::string company = FirstWords(record.szCompany);
    if (!company.empty()) name += (name.empty() ? "" : ", ") + company;
    return name;
}

std::string RecordLabel(const CommNoteRecord& record) {
    const std::string subject = FirstWords(record.szSubject);
    return subject.empty() ? FirstWords(record.szNote) : subject;
}

std::string RecordLabel(const CommTaskRecord& record) {
    return FirstWords(record.szSubject);
}

std::string RecordLabel(const CommDateRecord& record) {
    const SYSTEMTIME& t = record.stStartTime;
    std::string label;
    if (t.wYear != 0) {
        // Month/day/year, as the record page shows the event's dates.
        char date[24];
        // Month 3 and day 7 print as "03/07", then the four-digit year. A zero year leaves the
        // date out.
        std::snprintf(date, sizeof date, "%02u/%02u/%04u", static_cast<unsigned>(t.wMonth),
                      static_cast<unsigned>(t.wDay), static_cast<unsigned>(t.wYear));
        label = date;
    }
    const std::string words = FirstWords(record.szDescription);
    if (!words.empty()) label += (label.empty() ? "" : " ") + words;
    return label;
}

// A count of 0 reports 100 instead of dividing. Index 0 of 3 gives 33, and index 3 of 4 gives 100.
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
