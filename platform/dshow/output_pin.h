// CBaseOutputPin: an output pin that pushes samples to a peer's IMemInputPin.
//
// Connecting requires the peer to take pushed samples (IMemInputPin), otherwise the connection
// fails with VFW_E_NO_TRANSPORT. Deliver and DeliverEndOfStream run on the streaming thread.
#pragma once

#include <memory>

#include "dshow/base_pin.h"
#include "dshow/media_sample.h"
#include "dshow/stream_metadata.h"

class CBaseOutputPin : public CBasePin {
 public:
  CBaseOutputPin(CBaseFilter* filter, std::u16string name);

  HRESULT CheckConnect(IPin* pPin) override;            // VFW_E_NO_TRANSPORT without IMemInputPin
  HRESULT CompleteConnect(IPin* pReceivePin) override;  // caches the peer's IMemInputPin
  void BreakConnect() override;

  // A free sample of at least size bytes from this pin's pool.
  [[nodiscard]] HRESULT GetDeliveryBuffer(LONG size, ComPtr<IMediaSample>* out);
  // Hands a sample to the peer's Receive; VFW_E_NOT_CONNECTED when there is none.
  [[nodiscard]] HRESULT Deliver(IMediaSample* sample);
  [[nodiscard]] HRESULT DeliverEndOfStream();
  // Tells the peer the times of the samples that follow: tStop is the stream's end.
  [[nodiscard]] HRESULT DeliverNewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate);
  // Hands the stream's metadata to the peer's IStreamMetadataSink; S_FALSE when the peer takes
  // none (a File Writer, a renderer).
  [[nodiscard]] HRESULT DeliverMetadata(const StreamMetadata& metadata);
  [[nodiscard]] HRESULT DeliverBeginFlush();
  [[nodiscard]] HRESULT DeliverEndFlush();
  // The peer pin's seekable stream (the File Writer offers one), or E_NOINTERFACE.
  [[nodiscard]] HRESULT GetDownstreamStream(ComPtr<IStream>* out);

 private:
  // The peer's, while connected; set and cleared on the graph's thread under connectLock_.
  ComPtr<IMemInputPin> input_;
  std::shared_ptr<SamplePool> pool_;
};
