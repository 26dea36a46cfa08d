// The main program's data module: one database connection and one query per
// record kind, through which the 6.x stores reach their databases.
#pragma once

#include "ado/ADODB.h"

class TdmMain {
public:
    TdmMain();
    virtual ~TdmMain();
    TdmMain(const TdmMain&) = delete;
    TdmMain& operator=(const TdmMain&) = delete;

    TADOConnection* connAddr;
    TADOConnection* connDate;
    TADOConnection* connTodo;
    TADOConnection* connMemo;
    TADOQuery* qryAddr;
    TADOQuery* qryDate;
    TADOQuery* qryTodo;
    TADOQuery* qryMemo;
};

// Created by the program's start right after the main window, destroyed when the
// application ends; null outside that time.
extern TdmMain* dmMain;
