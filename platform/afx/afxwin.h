// The class library with its windows on Qt: the core (afx.h), the application object,
// dialogs from templates, controls, file dialogs, painting and icons.
#pragma once

#include "afx/afx.h"
#include "afx/win/cdc.h"
#include "afx/win/cdialog.h"
#include "afx/win/cfiledialog.h"
#include "afx/win/controls.h"
#include "afx/win/cwinapp.h"
