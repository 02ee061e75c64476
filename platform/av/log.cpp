/*
 * Sets libav's process-wide log level exactly once, even with concurrent callers.
 */
#include "av/log.h"

#include <mutex>

extern "C" {
#include <libavutil/log.h>
}

namespace av {

void QuietLogging() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

}  // namespace av
