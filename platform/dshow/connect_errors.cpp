/*
 * Sorts result codes by a fixed list: those listed, S_FALSE among them, are generic, and any other
 * code counts as a specific reason that Connect prefers to report.
 */
#include "dshow/connect_errors.h"

bool IsGenericConnectError(HRESULT hr) {
  switch (hr) {
    case E_FAIL:
    case E_NOINTERFACE:
    case E_NOTIMPL:
    case S_FALSE:
    case VFW_E_INVALIDMEDIATYPE:
    case VFW_E_INVALIDSUBTYPE:
    case VFW_E_ALREADY_CONNECTED:
    case VFW_E_NO_TYPES:
    case VFW_E_NO_ACCEPTABLE_TYPES:
    case VFW_E_INVALID_DIRECTION:
    case VFW_E_NOT_CONNECTED:
    case VFW_E_CANNOT_CONNECT:
    case VFW_E_CANNOT_RENDER:
    case VFW_E_TYPE_NOT_ACCEPTED:
    case VFW_E_NO_TRANSPORT: return true;
    default: return false;
  }
}
