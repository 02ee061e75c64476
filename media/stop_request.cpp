#include "media/stop_request.h"

namespace {

volatile std::sig_atomic_t g_signal = 0;

extern "C" void OnStopSignal(int sig) {
  if (g_signal == 0) g_signal = sig;
}

}  // namespace

CStopRequest::CStopRequest(std::initializer_list<int> stopSignals) {
  g_signal = 0;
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
}

int CStopRequest::Signal() const { return g_signal; }

void CStopRequest::AbortIfRequested(CCodecCatalog& catalog) {
  if (g_signal == 0 || m_bAborted || catalog.m_pGraph == nullptr) return;
  IMediaEventSink* pSink = nullptr;
  const HRESULT hr = catalog.m_pGraph->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(&pSink));
  if (FAILED(hr) || pSink == nullptr) return;
  pSink->Notify(EC_USERABORT, 0, 0);
  pSink->Release();
  m_bAborted = true;
}
