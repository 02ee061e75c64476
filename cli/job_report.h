// The outcome of one source's conversion, and its line of --json output.
#pragma once

#include <string>

struct JobReport {
  enum class Status { kComplete, kFailed, kSkipped };
  std::string source;
  std::string destination;
  std::string codec;   // display name, "" when none was chosen
  std::string format;  // label, "" when none was chosen
  Status status = Status::kFailed;
  std::string message;  // why it failed or was skipped; "" when it completed
  double seconds = 0;
  unsigned long long outputBytes = 0;
};

// {"source":...,"destination":...,"codec":...,"format":...,"status":"complete",
//  "message":...,"seconds":1.234,"outputBytes":12345} and a newline.
std::string JobReportJson(const JobReport& report);
