// The plug-in's entry points, the window callback handed to the host, and the start-up's error box.
#pragma once

#include <windows.h>

#include "host/PluginAbi.h"

extern "C" {
PluginInfo* __stdcall GetPluginInfo(void);
void __stdcall InitGlobalModule(const HostContext* context);
void __stdcall DoneModule(void);
}

// The callback of the calendar window: the host calls it for every message of the window.
LRESULT CALLBACK CalendarWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Drops a rebuild of the face that is waiting for the message loop: its timer procedure goes with
// the library.
void CancelFaceRebuild();
