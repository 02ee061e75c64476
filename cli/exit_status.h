// sonafex-cli's exit statuses.
#pragma once

inline constexpr int kExitCompleted = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitSignalBase = 128;  // the shell's status for a job ended by signal N: 128 + N
