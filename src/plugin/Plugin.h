// The plug-in folder holds the library's edge: the three entry points the host calls, DllMain, the
// description handed to the host and the one calendar the module runs. Everything else is the
// calendar's (ui/Calendar.h).
#pragma once

#include <windows.h>

#include "host/PluginAbi.h"

extern "C" {
PluginInfo* __stdcall GetPluginInfo(void);
void __stdcall InitGlobalModule(const HostContext* context);
void __stdcall DoneModule(void);
}
