// The machine's registrations: the framework's classes, the built-in filters and the installed
// codecs, put into the process's class table once. Each program calls it first thing in main,
// where the original platform had them registered by the system.
#pragma once

void InstallSystemRegistry();
