// A function a loaded module exports, as the caller's function type.
#pragma once

#include <windows.h>

// GetProcAddress answers a generic function pointer; going through void* states the cast is meant.
template <typename Proc>
Proc Export(HMODULE module, const char* name) {
  return reinterpret_cast<Proc>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}
