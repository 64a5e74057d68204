// Messages to the host's main window, and the bracket every modal box or menu of the plug-in needs.
#pragma once

#include <windows.h>

#include "host/PluginAbi.h"

inline void SendHostMessage(HWND hostMainWindow, UINT message, LPARAM lParam = 0) {
  SendMessageA(hostMainWindow, message, 0, lParam);
}

// Tells the host that a modal box or menu is open for as long as it lives, so that the host holds
// back what it would otherwise do meanwhile.
class ModalBracket {
 public:
  explicit ModalBracket(HWND hostMainWindow) : host_(hostMainWindow) {
    ++Open();
    SendHostMessage(host_, HostBeginModal);
  }
  ~ModalBracket() {
    SendHostMessage(host_, HostEndModal);
    --Open();
  }
  // How many of the plug-in's modal boxes or menus are open now: their loops run other messages.
  static int& Open() {
    static int open = 0;
    return open;
  }
  ModalBracket(const ModalBracket&) = delete;
  ModalBracket& operator=(const ModalBracket&) = delete;

 private:
  HWND host_;
};
