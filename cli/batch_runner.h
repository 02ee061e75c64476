// A batch (-o DIR SOURCE...): the sources converted side by side, each by a child process of
// sonafex-cli itself in the single-job form (SOURCE DEST --json ...).
//
// Why processes and not threads: the job reports through what a process has one of (the
// thread's main window and the message box handler the job finds through the framework, the
// graph notice handler, the stop request's signal handlers, the catalogue's one running graph),
// so two jobs in one process would write into each other's window and take each other's stop.
// A child also keeps a source that crashes or exhausts memory to itself, and its peak memory is
// the single job's.
#pragma once

#include "command_line.h"
#include "media/stop_request.h"

// 0 when every source completed (or was skipped, -n), 1 when any failed, 2 for a usage error
// (a clash between destinations, found before anything starts), 128 + N after signal N.
int RunBatch(const CommandLine& cmd, CStopRequest& stop);
