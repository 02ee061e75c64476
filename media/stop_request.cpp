#include "media/stop_request.h"

#include <atomic>

namespace {

// Set in the handler, on whichever thread the signal reached; read on the job's thread.
std::atomic<int> g_signal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handler needs a lock-free flag");

extern "C" void OnStopSignal(int sig) {
  int none = 0;
  g_signal.compare_exchange_strong(none, sig);
}

}  // namespace

CStopRequest::CStopRequest(std::initializer_list<int> stopSignals) {
  g_signal.store(0);
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  // Interrupted system calls resume: the graph's threads and the job go on until the abort.
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (int sig : stopSignals) sigaddset(&action.sa_mask, sig);
  for (int sig : stopSignals) {
    Previous previous{sig, {}};
    if (sigaction(sig, &action, &previous.action) == 0) m_previous.push_back(previous);
  }
}

CStopRequest::~CStopRequest() {
  for (const Previous& p : m_previous) sigaction(p.signal, &p.action, nullptr);
  g_signal.store(0);
}

bool CStopRequest::Requested() { return g_signal.load() != 0; }

void CStopRequest::IgnoreFromNow() {
  for (const Previous& p : m_previous) std::signal(p.signal, SIG_IGN);
  m_previous.clear();
}

int CStopRequest::Signal() const { return g_signal.load(); }

void CStopRequest::AbortIfRequested(CCodecCatalog& catalog) {
  if (g_signal == 0 || m_bAborted || catalog.m_pGraph == nullptr) return;
  IMediaEventSink* pSink = nullptr;
  const HRESULT hr = catalog.m_pGraph->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(&pSink));
  if (FAILED(hr) || pSink == nullptr) return;
  pSink->Notify(EC_USERABORT, 0, 0);
  pSink->Release();
  m_bAborted = true;
}
