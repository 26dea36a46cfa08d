/*
 * Builds the data module's four Jet connections, with no login prompt, and one query bound to
 * each; the destructor frees them all.
 */
#include "DmMain.h"

TdmMain* dmMain = nullptr;

namespace {

TADOConnection* MakeConnection() {
    auto* c = new TADOConnection;
    c->LoginPrompt = false;
    c->Provider = "Microsoft.Jet.OLEDB.4.0";
    return c;
}

TADOQuery* MakeQuery(TADOConnection* connection) {
    auto* q = new TADOQuery;
    q->Connection = connection;
    return q;
}

}  // namespace

// Members are initialised in declaration order, connections before queries, so each MakeQuery gets
// a connection already made.
TdmMain::TdmMain()
    : connAddr(MakeConnection()),
      connDate(MakeConnection()),
      connTodo(MakeConnection()),
      connMemo(MakeConnection()),
      qryAddr(MakeQuery(connAddr)),
      qryDate(MakeQuery(connDate)),
      qryTodo(MakeQuery(connTodo)),
      qryMemo(MakeQuery(connMemo)) {}

TdmMain::~TdmMain() {
    // Queries first: each hands its statement back to its connection.
    delete qryAddr;
    delete qryDate;
    delete qryTodo;
    delete qryMemo;
    delete connAddr;
    delete connDate;
    delete connTodo;
    delete connMemo;
}
