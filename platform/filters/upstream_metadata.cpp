/*
 * Climbs the graph from an input pin: at each hop the connected pin is asked for IStreamMetadata,
 * then its filter, and failing both the walk goes on from that filter's first input.
 */
#include "filters/upstream_metadata.h"

#include "com/comptr.h"
#include "dshow/pin_util.h"

namespace {
constexpr int kMaxDepth = 64;  // far more filters than a conversion graph holds
}  // namespace

bool UpstreamMetadata(IPin* input, StreamMetadata* out) {
  ComPtr<IPin> pin(input);
  for (int depth = 0; pin && depth < kMaxDepth; ++depth) {
    const ComPtr<IPin> upstream = PeerOf(pin.Get());
    if (!upstream) return false;
    ComPtr<IStreamMetadata> source;
    if (FAILED(upstream->QueryInterface(IID_PPV_ARGS(source.GetAddressOf())))) {
      const ComPtr<IBaseFilter> filter = FilterOf(upstream.Get());
      if (!filter) return false;
      if (FAILED(filter->QueryInterface(IID_PPV_ARGS(source.GetAddressOf())))) {
        const std::vector<ComPtr<IPin>> inputs = PinsOf(filter.Get(), PINDIR_INPUT);
        // No input pin leaves pin null, which ends the loop with false.
        pin = inputs.empty() ? ComPtr<IPin>() : inputs.front();
        continue;
      }
    }
    // The first provider decides: if its call fails, nothing further up is asked.
    return SUCCEEDED(source->GetMetadata(out));
  }
  return false;
}
