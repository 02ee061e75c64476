// One conversion, SOURCE to DEST, in this process: the codec and format chosen, the job run
// with the terminal as its window, the outcome reported.
#pragma once

#include "command_line.h"
#include "media/codec_catalog.h"
#include "media/stop_request.h"

// The exit status: 0 completed, 1 failed or skipped (-n), 2 a usage error (no such codec, no
// format that matches), 128 + N when signal N stopped it.
int RunSingleJob(CCodecCatalog& catalog, const CommandLine& cmd, CStopRequest& stop);
