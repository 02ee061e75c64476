// The class library's core: strings, arrays, files, exceptions, threads, windows without a
// window system, message boxes and the program's resource table. No window system needed.
#pragma once

#include "afx/core/afxmsgbox.h"
#include "afx/core/afxtypes.h"
#include "afx/core/carray.h"
#include "afx/core/ccmdtarget.h"
#include "afx/core/cexception.h"
#include "afx/core/cfile.h"
#include "afx/core/cobject.h"
#include "afx/core/cstring.h"
#include "afx/core/cwinthread.h"
#include "afx/core/cwnd.h"
#include "afx/core/resources.h"
