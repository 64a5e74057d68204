# Sourced by the scripts that run Windows programs: a Wine prefix inside the build folder, one
# persistent wineserver for the whole run (a Wine process then starts in about 0.1 s), and a display:
# a headless X server of the script's own, whatever $DISPLAY says, so that tests and measurements
# never move the person's pointer, type into their desktop or put windows on it.
#   ORV_BUILD         the build folder (required)
#   ORV_USE_DISPLAY   1: use the person's $DISPLAY when there is one (scripts/run only)
# Sets ORV_WINE64 and ORV_WINE32 (empty when this machine cannot run 32-bit code) and exports
# WINEPREFIX, WINEDEBUG, ORV_WINEPREFIX and DISPLAY.

export WINEPREFIX="$ORV_BUILD/wineprefix"
export ORV_WINEPREFIX="$WINEPREFIX"
export WINEDEBUG=-all
# No .NET or HTML engine is needed; without this a new prefix offers to install them in a dialog
# that would sit on the test display.
export WINEDLLOVERRIDES="mscoree=;mshtml="
ORV_WINE64=/usr/lib/wine/wine64
ORV_WINE32=/usr/lib/wine/wine
# Some kernels are built or booted without 32-bit user space; 32-bit Wine cannot start there.
if ! "$ORV_WINE32" --version >/dev/null 2>&1; then ORV_WINE32=""; fi

if [ "${ORV_USE_DISPLAY:-0}" != 1 ] || [ -z "${DISPLAY:-}" ]; then
  # Xvfb picks a free display number itself and writes it once it accepts clients: two scripts
  # starting at the same moment (other people's test runs on this machine) never share one.
  orv_display_file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$orv_display_file" >/dev/null 2>&1 &
  ORV_XVFB_PID=$!
  for _ in $(seq 100); do
    [ -s "$orv_display_file" ] || ! kill -0 "$ORV_XVFB_PID" 2>/dev/null && break
    sleep 0.05
  done
  orv_display=$(head -n 1 "$orv_display_file")
  rm -f "$orv_display_file"
  if [ -z "$orv_display" ]; then
    echo "wine-env: the headless X server (Xvfb) did not start" >&2
    kill "$ORV_XVFB_PID" 2>/dev/null || true
    return 1
  fi
  export DISPLAY=":$orv_display"
fi

mkdir -p "$WINEPREFIX"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "wine: preparing the prefix in $WINEPREFIX (once)"
  "$ORV_WINE64" wineboot --init >/dev/null 2>&1 || true
  # A crashing test program must fail its test, not wait for a debugger that nobody attends.
  "$ORV_WINE64" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /d '' /f >/dev/null 2>&1 || true
  # Windows not managed by an X window manager: a desktop widget wants no frame or taskbar entry, and
  # without a window manager Wine would otherwise wait 2 s for every hidden window to be withdrawn.
  "$ORV_WINE64" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 || true
fi
/usr/lib/wine/wineserver -p >/dev/null 2>&1 || true
# The first Wine program of a server session starts Wine's background services, which inherit its
# output: start them here, detached from ours, or ctest would wait for them to close its pipes.
"$ORV_WINE64" wineboot >/dev/null 2>&1 </dev/null || true
# The default settings draw with "Comic Sans MS", which is not free and not on a Linux machine: Wine
# would fall back to whatever face is installed, and each machine would draw other pixels. Comic
# Neue (fonts-comic-neue, installed by scripts/bootstrap) stands in for it. Set on every run, so a
# prefix made before this mapping existed gets it too.
"$ORV_WINE64" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v 'Comic Sans MS' /d 'Comic Neue' /f \
  >/dev/null 2>&1 </dev/null || true

orv_wine_cleanup() {
  /usr/lib/wine/wineserver -k >/dev/null 2>&1 || true
  if [ -n "${ORV_XVFB_PID:-}" ]; then kill "$ORV_XVFB_PID" 2>/dev/null || true; fi
}
