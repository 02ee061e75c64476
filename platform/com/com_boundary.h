// ComBoundary: where an exception stops on its way out of an interface method. Every interface
// method of the layer whose work can throw (it allocates: a container grows, a string or a
// media type is copied) runs that work through it, so a caller across the interface sees an
// HRESULT and never an exception:
//
//   HRESULT CThing::Method(...) {
//     return ComBoundary([&] { return DoMethod(...); });
//   }
//
// std::bad_alloc becomes E_OUTOFMEMORY, any other exception E_FAIL. The body returns an HRESULT,
// or nothing (S_OK). A streaming thread's body runs through it too: the thread reports the
// failure as an error event instead of ending the process.
#pragma once

#include <new>
#include <type_traits>
#include <utility>

#include "com/hresult.h"

template <class F>
[[nodiscard]] HRESULT ComBoundary(F&& body) noexcept {
  try {
    if constexpr (std::is_void_v<std::invoke_result_t<F&>>) {
      body();
      return S_OK;
    } else {
      return body();
    }
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

// Inside a boundary's body: an out-of-memory answer from a callee ends the body as a thrown
// bad_alloc would, instead of reading as a refusal after which another path is tried (a render
// that takes another candidate, a negotiation that takes another type). Returns hr otherwise.
[[nodiscard]] inline HRESULT ThrowIfOutOfMemory(HRESULT hr) {
  if (hr == E_OUTOFMEMORY) throw std::bad_alloc();
  return hr;
}
