// The update run without its page: every chosen record gets every definition through the
// utility of its kind, is marked changed and handed to its store, and the kind's store is
// saved when at least one record was updated. The progress page drives it and shows what
// it reports.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "CommAddr.h"
#include "CommDate.h"
#include "CommNote.h"
#include "CommTask.h"
#include "CxList.h"
#include "PalmComm.h"
#include "Qvpdaddr.h"
#include "Qvpddate.h"
#include "Qvpdnote.h"
#include "Qvpdtask.h"

// Record kinds as the settings keep them.
enum : int32_t {
    QV_KIND_ADDR = 1,
    QV_KIND_DATE = 2,
    QV_KIND_TASK = 4,
    QV_KIND_NOTE = 8,
};

// What the run reads of the wizard's working data.
struct QVRunData {
    int32_t nAppFlag = 0;
    CxList* pChosenRecords = nullptr;  // common records of the kind; owns none
    CxList* pUpdateDefs = nullptr;     // FieldUpdateDef, applied in list order
    CxQVPDAddrUtil* pAddrUtil = nullptr;
    CxQVPDDateUtil* pDateUtil = nullptr;
    CxQVPDTaskUtil* pTaskUtil = nullptr;
    CxQVPDNoteUtil* pNoteUtil = nullptr;
};

// What a run did, for the result page.
struct QVRunResult {
    unsigned nChosen = 0;   // records the run was given
    unsigned nUpdated = 0;  // changed and handed to their store
    unsigned nFailed = 0;   // left exactly as they were
    // Of nFailed: left unchanged because another program held the store's database locked
    // and the store's wait for it ran out.
    unsigned nHeldOff = 0;
    // Of nFailed: left unchanged because another program changed their rows in the store's
    // database since the load (kept as that program left them).
    unsigned nChangedElsewhere = 0;
    // Of nFailed, by the 6.x store's other causes: another program deleted their rows since
    // the load; the disk had no room for the write; the database's folder, or its file,
    // could not be written.
    unsigned nRowsGone = 0;
    unsigned nNoRoom = 0;
    unsigned nFolderNotWritable = 0;
    unsigned nFileNotWritable = 0;
    // Of nFailed: the record holds a stored value that it cannot hold whole (a text longer
    // than its field, a Status it cannot keep), which a change would write back cut.
    unsigned nNotHeld = 0;
    // The first kNamedLeftUnchanged records of nFailed, as a user knows them (RecordLabel);
    // the log names every one.
    static constexpr unsigned kNamedLeftUnchanged = 5;
    std::vector<std::string> leftUnchangedNames;
    bool bSaveTried = false;
    bool bSaved = false;    // the store was saved (false when nothing was to save)
    // The save failed and left the store's file exactly as it was: none of the updated
    // records reached it. False after a failure that may have changed the store.
    bool bStoreAsItWas = false;
    // A file beside a ".dat" store that keeps another program's file the save could not
    // leave in the store's place, or the file a failed save replaced; empty when none.
    std::string strKeptFile;
    // Why a ".dat" save failed, or what kept it from doing all it should.
    PmSaveCause eSaveCause = PmSaveCause::None;
    // What that save has to tell beyond its cause: the files it could not remove, and the
    // group its new file could not be given and the one it has instead.
    PmSaveNotes saveNotes;
    // Files found beside the ".dat" store at its load that earlier saves left, and that
    // may hold Palm Desktop data.
    std::vector<PmLeftover> leftoverFiles;
    // Another program replaced or removed the store's database during the run. nUpdated is
    // then 0: where the records written went is not known (the file now at the path may
    // hold some of them, as a copy made during the run would). nWrittenBeforeReplacement
    // counts the records written before the replacement was seen; bChangesLeftInLog tells
    // that some of them could not be taken out of the write-ahead log at the path, so that
    // the file now there may read them.
    bool bStoreReplaced = false;
    unsigned nWrittenBeforeReplacement = 0;
    bool bChangesLeftInLog = false;
    // Of nWrittenBeforeReplacement: how many the database now at the path holds as they were
    // written, as read there; -1 when that could not be read.
    int nHeldInPlace = -1;
};

// A record as a user knows it, in its own code page: a contact by its name and company, a
// memo or task by its first words, an event by its date and first words; empty when the
// record has none of them.
std::string RecordLabel(const CommAddrRecord& record);
std::string RecordLabel(const CommNoteRecord& record);
std::string RecordLabel(const CommTaskRecord& record);
std::string RecordLabel(const CommDateRecord& record);

// Called after each record with its index and the progress position (0 to 100).
using QVRunProgress = std::function<void(unsigned index, int position)>;

// Records the last run accepted; reset when a run starts.
extern unsigned UpdatedCount;

// The progress position after record index of count: (index + 1) x 100 / count, cut.
int ProgressPosition(unsigned index, unsigned count);

// One record of each kind: every definition, then the changed mark. A record is changed
// whole or not at all: when a definition cannot be applied or the store does not take the
// record, the record is put back exactly as it was and false is returned.
bool UpdateAddrRecord(CxQVPDAddrUtil* util, CxList* defs, CommAddrRecord* record);
bool UpdateDateRecord(CxQVPDDateUtil* util, CxList* defs, CommDateRecord* record);
bool UpdateTaskRecord(CxQVPDTaskUtil* util, CxList* defs, CommTaskRecord* record);
bool UpdateNoteRecord(CxQVPDNoteUtil* util, CxList* defs, CommNoteRecord* record);

// The run over the chosen records of data.nAppFlag; the kind's front class (through its
// utility) saves its store when at least one record was updated.
QVRunResult RunUpdate(const QVRunData& data, const QVRunProgress& progress = nullptr);
