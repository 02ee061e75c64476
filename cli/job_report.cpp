/*
 * Builds the line by joining strings: text fields pass through JsonString for quoting, while the
 * status word and the numbers go in as they are.
 */
#include "job_report.h"

#include <cstdio>

#include "json_string.h"

namespace {
const char* StatusText(JobReport::Status status) {
  switch (status) {
    case JobReport::Status::kComplete: return "complete";
    case JobReport::Status::kSkipped: return "skipped";
    case JobReport::Status::kFailed: break;
  }
  // kFailed breaks out of the switch to here, as would a value outside the enum.
  return "failed";
}
}  // namespace

std::string JobReportJson(const JobReport& report) {
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.3f", report.seconds);
  return "{\"source\":" + JsonString(report.source) + ",\"destination\":" + JsonString(report.destination) +
         ",\"codec\":" + JsonString(report.codec) + ",\"format\":" + JsonString(report.format) + ",\"status\":\"" +
         StatusText(report.status) + "\",\"message\":" + JsonString(report.message) + ",\"seconds\":" + seconds +
         ",\"outputBytes\":" + std::to_string(report.outputBytes) + "}\n";
}
