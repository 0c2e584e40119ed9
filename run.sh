#!/bin/bash
# Installs what is missing, builds Kelpa.exe, prepares a private Wine prefix with demo
# shortcuts and starts Kelpa menu: on $DISPLAY when there is one, otherwise on a private
# Xvfb display, saving a screenshot to build/kelpa.png.
#   ./run.sh [--dpi N] [--dark]
#     --dpi N   N dots per inch for the prefix's display (96 unless given; 144 is 150 %); the
#               screenshot is then build/kelpa-N.png.
#     --dark    the prefix's apps set to dark mode (light unless given); the screenshot is then
#               build/kelpa-dark.png (kelpa-N-dark.png with --dpi).
source "$(dirname "$0")/scripts/common.sh"

dpi=96
dpi_given=
light=1
while [ $# -gt 0 ]; do
  case "$1" in
    --dpi)
      [[ "${2:-}" =~ ^[0-9]+$ ]] && [ "$2" -ge 48 ] && [ "$2" -le 480 ] || die "--dpi wants a number from 48 to 480"
      dpi="$2"
      dpi_given="-$2"
      shift 2
      ;;
    --dark)
      light=0
      shift
      ;;
    *) die "unknown argument: $1 (usage: ./run.sh [--dpi N] [--dark])" ;;
  esac
done
shot_name="kelpa$dpi_given$([ "$light" = 0 ] && echo -dark).png"

ensure_packages
build_all

prefix="$KELPA_BUILD/wineprefix"
"$KELPA_ROOT/scripts/prepare-prefix.sh" "$prefix" x11
export WINEPREFIX="$prefix"
source "$KELPA_ROOT/scripts/wine-env.sh"
wine_q() { wine "$@" 2> >(grep -v -E 'wine32|multiarch|dpkg --add-arch' >&2); }

# The display's resolution: Wine 8 reads HKCU\Control Panel\Desktop LogPixels when a program starts.
wine_q reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null \
  || die "the resolution could not be set in $prefix"
# The apps' light or dark choice, as Windows keeps it; the program reads it when it starts.
wine_q reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize' \
  /v AppsUseLightTheme /t REG_DWORD /d "$light" /f >/dev/null \
  || die "the light or dark choice could not be set in $prefix"

demo="$KELPA_BUILD/kelpa-demo.exe"
kelpa="$KELPA_BUILD/Kelpa.exe"

make_demo_shortcuts() {
  # Demo shortcuts, made through the shell link interface, to programs that Wine ships.
  wine_q "$demo" link programs 'アクセサリ\メモ帳.lnk' 'C:\windows\notepad.exe' \
    && wine_q "$demo" link programs 'アクセサリ\コマンド プロンプト.lnk' 'C:\windows\system32\cmd.exe' \
    && wine_q "$demo" link programs 'Wine\Wine configuration.lnk' 'C:\windows\system32\winecfg.exe' \
    && wine_q "$demo" link programs 'Registry Editor.lnk' 'C:\windows\regedit.exe' \
    && wine_q "$demo" link common_programs 'ゲーム\マインスイーパ.lnk' 'C:\windows\system32\winemine.exe' \
    && wine_q "$demo" link common_programs 'Task Manager.lnk' 'C:\windows\system32\taskmgr.exe' \
    && wine_q "$demo" link desktop 'Notepad.lnk' 'C:\windows\notepad.exe' \
    && wine_q "$demo" link common_desktop 'Control Panel.lnk' 'C:\windows\system32\control.exe' \
    && wine_q "$demo" link quicklaunch 'Wine Explorer.lnk' 'C:\windows\explorer.exe' \
    || die "the demo shortcuts could not be made in $prefix"
}

if [ -n "${DISPLAY:-}" ]; then
  make_demo_shortcuts
  echo "Starting Kelpa menu on $DISPLAY"
  wine_q "$kelpa"
  exit 0
fi

# No display: a private Xvfb display, a screenshot, then close the program.
n=90
while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
Xvfb ":$n" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
cleanup() {
  wineserver -k 2>/dev/null || true
  kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT
for _ in $(seq 1 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
[ -e "/tmp/.X11-unix/X$n" ] || die "Xvfb did not start on :$n"
# A wineserver of an earlier run would keep its helpers on the old display.
wineserver -k 2>/dev/null || true
wineserver -w
export DISPLAY=":$n"
make_demo_shortcuts

wine_q "$kelpa" &
kelpa_pid=$!
wine_q "$demo" wait 'Kelpa menu' 90 || die "the Kelpa menu window did not show"
sleep 2
shot="$KELPA_BUILD/$shot_name"
import -display "$DISPLAY" -window root "$shot" || die "the screenshot failed"
wine_q "$demo" close 'Kelpa menu' || true
for _ in $(seq 1 100); do kill -0 "$kelpa_pid" 2>/dev/null || break; sleep 0.1; done
echo "Kelpa menu ran on a virtual display at $dpi dpi, $([ "$light" = 0 ] && echo dark || echo light); the screenshot is $shot"
