// The conduit manager, HotSync and install-aide libraries: every name, none working.
#include "PalmDllNames.h"
#include "PalmStub.h"

#if defined(QV_STUB_CONDMGR)
QV_CONDMGR_NAMES(QV_PALM_STUB)
#elif defined(QV_STUB_HSAPI)
QV_HSAPI_NAMES(QV_PALM_STUB)
#elif defined(QV_STUB_INSTAIDE)
QV_INSTAIDE_NAMES(QV_PALM_STUB)
#else
#error "choose the library with QV_STUB_CONDMGR, QV_STUB_HSAPI or QV_STUB_INSTAIDE"
#endif
