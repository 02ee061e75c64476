// HRESULT values and the tests on them. A result is a failure when it is negative.
#pragma once

#include "com/types.h"

constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

// Severity goes to bit 31, the facility starts at bit 16 and the code fills the low half: (1, 4,
// 0x200) gives 0x80040200. Only code is masked, so sev must be 0 or 1 and fac must fit its field.
constexpr HRESULT MAKE_HRESULT(unsigned sev, unsigned fac, unsigned code) {
  return static_cast<HRESULT>((static_cast<std::uint32_t>(sev) << 31) | (static_cast<std::uint32_t>(fac) << 16) |
                              static_cast<std::uint32_t>(code & 0xFFFF));
}
constexpr HRESULT HRESULT_CODE(HRESULT hr) { return hr & 0xFFFF; }
// The shift moves the severity bit to bit 15, and the 13-bit mask then drops it: 0x80070005 gives
// 7.
constexpr unsigned HRESULT_FACILITY(HRESULT hr) { return (static_cast<std::uint32_t>(hr) >> 16) & 0x1FFF; }

constexpr unsigned FACILITY_ITF = 4;
constexpr unsigned FACILITY_WIN32 = 7;
constexpr unsigned FACILITY_RPC = 1;

// Zero stays S_OK, so success does not turn into a failure. Other codes keep their low 16 bits:
// 112 gives 0x80070070. Pass plain Win32 codes only, since an HRESULT such as 0x80004005 would
// come out as 0x80074005.
constexpr HRESULT HRESULT_FROM_WIN32(unsigned long code) {
  return code == 0 ? 0 : static_cast<HRESULT>((code & 0xFFFF) | (FACILITY_WIN32 << 16) | 0x80000000u);
}

constexpr HRESULT S_OK = 0;
// Passes SUCCEEDED just as S_OK does, so a caller that must tell the two apart compares the value
// itself.
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003);
constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80004004);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);
constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFF);
// This value and the next two lie in facility 7, so E_ACCESSDENIED equals
// HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), and E_INVALIDARG likewise matches
// ERROR_INVALID_PARAMETER (0x57 is 87).
constexpr HRESULT E_ACCESSDENIED = static_cast<HRESULT>(0x80070005);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000E);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057);

constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154);
constexpr HRESULT CO_E_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0);
constexpr HRESULT DISP_E_TYPEMISMATCH = static_cast<HRESULT>(0x80020005);
constexpr HRESULT STG_E_INVALIDFUNCTION = static_cast<HRESULT>(0x80030001);
// The low half is 112, as in ERROR_DISK_FULL, but the facility is 3, so a comparison with
// HRESULT_FROM_WIN32(ERROR_DISK_FULL) does not match it.
constexpr HRESULT STG_E_MEDIUMFULL = static_cast<HRESULT>(0x80030070);
constexpr HRESULT STG_E_WRITEFAULT = static_cast<HRESULT>(0x8003001D);
constexpr HRESULT STG_E_READFAULT = static_cast<HRESULT>(0x8003001E);

// Win32 error codes that the layer reports through HRESULT_FROM_WIN32.
constexpr unsigned long ERROR_FILE_NOT_FOUND = 2;
constexpr unsigned long ERROR_PATH_NOT_FOUND = 3;
constexpr unsigned long ERROR_ACCESS_DENIED = 5;
constexpr unsigned long ERROR_INVALID_HANDLE = 6;
constexpr unsigned long ERROR_WRITE_FAULT = 29;
constexpr unsigned long ERROR_READ_FAULT = 30;
constexpr unsigned long ERROR_SHARING_VIOLATION = 32;
constexpr unsigned long ERROR_HANDLE_DISK_FULL = 39;
constexpr unsigned long ERROR_FILE_EXISTS = 80;
constexpr unsigned long ERROR_INVALID_PARAMETER = 87;
constexpr unsigned long ERROR_DISK_FULL = 112;
constexpr unsigned long ERROR_INVALID_NAME = 123;
constexpr unsigned long ERROR_DIR_NOT_EMPTY = 145;
constexpr unsigned long ERROR_BAD_PATHNAME = 161;
constexpr unsigned long ERROR_FILENAME_EXCED_RANGE = 206;
constexpr unsigned long ERROR_DIRECTORY = 267;
constexpr unsigned long ERROR_TOO_MANY_LINKS = 1142;
constexpr unsigned long ERROR_NOT_SUPPORTED = 50;
constexpr unsigned long ERROR_IO_DEVICE = 1117;
constexpr unsigned long ERROR_NOT_READY = 21;
constexpr unsigned long ERROR_BROKEN_PIPE = 109;
constexpr unsigned long ERROR_BAD_FILE_TYPE = 222;
constexpr unsigned long ERROR_CANT_RESOLVE_FILENAME = 1921;

// The RPC runtime's status for a GUID text it cannot parse.
constexpr long RPC_S_OK = 0;
// A positive status, not an HRESULT: SUCCEEDED would accept it, so results are compared with
// RPC_S_OK.
constexpr long RPC_S_INVALID_STRING_UUID = 1705;

// The one mapping from a system error number (errno) to an HRESULT.
[[nodiscard]] HRESULT HResultFromErrno(int err);
