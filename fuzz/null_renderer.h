// CNullRenderer: a renderer for the fuzz targets that takes any uncompressed audio, reads every byte
// of each sample it receives (so that the sanitizers see a bad length) and completes at end of
// stream.
#pragma once

#include <memory>

#include "dshow/base_filter.h"
#include "dshow/input_pin.h"

class CNullRenderer final : public CBaseFilter {
 public:
  CNullRenderer();
  ~CNullRenderer() override;
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override;

 private:
  class Pin;
  std::unique_ptr<Pin> pin_;
};
