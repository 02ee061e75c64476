// Everything of the COM runtime in one include.
#pragma once

#include "com/class_registry.h"
#include "com/com_boundary.h"
#include "com/combase.h"
#include "com/comobject.h"
#include "com/comptr.h"
#include "com/guid.h"
#include "com/hresult.h"
#include "com/objidl.h"
#include "com/oleauto.h"
#include "com/refcount.h"
#include "com/strconv.h"
#include "com/unknwn.h"
