// The class library's core: strings, arrays, files, exceptions, threads, windows and their
// message maps without a window system, message boxes and the program's resource table.
#pragma once

#include "afx/core/afxmsgbox.h"
#include "afx/core/afxmsgmap.h"
#include "afx/core/afxtypes.h"
#include "afx/core/carray.h"
#include "afx/core/ccmdtarget.h"
#include "afx/core/cdataexchange.h"
#include "afx/core/cexception.h"
#include "afx/core/cfile.h"
#include "afx/core/cmenu.h"
#include "afx/core/cobject.h"
#include "afx/core/cstring.h"
#include "afx/core/cwinthread.h"
#include "afx/core/cwnd.h"
#include "afx/core/resources.h"
