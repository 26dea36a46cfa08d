// The accessor of a Palm Desktop 6.x database: opens it through the data module's
// connection of its kind and runs the statements the stores build, with the rows they
// return as VARIANTs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "OleAuto.h"
#include "PalmEx2Sql.h"
#include "ado/ADODB.h"

class TdmMain;

// Selects the data module's connection and query.
enum PmDBKind : int32_t {
    PM_DB_ADDR = 1,
    PM_DB_DATE = 2,
    PM_DB_TODO = 3,
    PM_DB_MEMO = 4,
};

class PmDataAccessor {
public:
    PmDataAccessor();
    virtual ~PmDataAccessor();

    virtual PmBoundSql InformationSql(const PmBoundSql* where, int kind, const char* const* columns,
                                      const VARIANT* values, int count);
    virtual PmBoundSql CategorySql(const PmBoundSql* where, int kind, const char* const* columns,
                                   const VARIANT* values, int count);
    virtual PmBoundSql MainSql(const PmBoundSql* where, int kind, const char* const* columns, const VARIANT* values,
                               int count);
    virtual bool Select(const char* table, const char* const* columns, VARIANT** row, int* count);
    virtual bool SelectNext(const char* table, const char* const* columns, VARIANT** row, int* count);
    virtual bool QueryFirst(const char* text, VARIANT** row, int* count);
    virtual bool QueryNext(const char* text, VARIANT** row, int* count);
    // A program text without values, run as it is.
    virtual bool Execute(const char* text, bool withRows);
    // A built statement: its bound form runs.
    virtual bool Execute(const PmBoundSql& statement, bool withRows);

protected:
    char m_szSelect[4096];
};

class PmMDBAccessor : public PmDataAccessor {
public:
    PmMDBAccessor(int kind, const char* path);

    bool Select(const char* table, const char* const* columns, VARIANT** row, int* count) override;
    bool SelectNext(const char* table, const char* const* columns, VARIANT** row, int* count) override;
    bool QueryFirst(const char* text, VARIANT** row, int* count) override;
    bool QueryNext(const char* text, VARIANT** row, int* count) override;
    bool Execute(const char* text, bool withRows) override;
    bool Execute(const PmBoundSql& statement, bool withRows) override;
    bool QueryFirst(const PmBoundSql& statement, VARIANT** row, int* count);

    virtual TADOQuery* GetAddrQuery();
    virtual TADOQuery* GetDateQuery();
    virtual TADOQuery* GetTodoQuery();
    virtual TADOQuery* GetMemoQuery();
    virtual TADOQuery* GetQuery();
    virtual TADOConnection* GetAddrConnection();
    virtual TADOConnection* GetDateConnection();
    virtual TADOConnection* GetTodoConnection();
    virtual TADOConnection* GetMemoConnection();
    virtual TADOConnection* GetConnection();

    void OpenDatabase(int kind, const char* path);
    bool FetchRow(TADOQuery* dataset, VARIANT** row, int* count);
    // Runs the SELECT and counts its rows, stopping at limit; -1 when it failed.
    int CountRows(const PmBoundSql& select, int limit);

    // The value of the column at index in the row the last query stands on, exactly as
    // the row stores it (NULL without one).
    TParameter StoredValue(int index);
    // Lets go of the last query's rows: a statement left on a row keeps a read transaction
    // open, inside which SQLite would not wait for the write lock.
    void EndQuery();
    // Rows the last successful Execute changed (0 after a failed one).
    int RowsAffected() const { return m_nRowsAffected; }
    // Whether the last Execute failed (as opposed to running and finding no row).
    bool LastFailed() const { return m_bLastFailed; }
    int GetKind() const { return m_nKind; }
    // Whether the last OpenDatabase failed because another program held the file locked.
    bool OpenRefusedByLock() const { return m_bOpenLocked; }
    const char* GetPath() const { return m_szPath; }

protected:
    // Runs the built statement, or without one the program text as it is, which the log
    // then shows as it is.
    bool Run(const char* text, const PmBoundSql* statement, bool withRows);
    // Logs a query without a text; false.
    static bool InvalidQuery();
    // The row a query that ran stands on; false at its end.
    bool FetchFirst(VARIANT** row, int* count);

    TdmMain* m_pModule;
    int32_t m_nKind;
    char m_szPath[260];
    int m_nRowsAffected;
    bool m_bLastFailed;
    bool m_bOpenLocked = false;
};
