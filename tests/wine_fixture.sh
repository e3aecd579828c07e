#!/bin/sh
# wine_fixture.sh start|stop BUILD_DIR: the Wine prefix of the win32 build's
# tests, brought up once for the whole run and taken down at its end (the
# "wine" fixture). Wine's services (services.exe, winedevice.exe, ...) are
# started by the first Wine process and keep its standard output open for
# as long as they run: started by a test, they would hold that test's pipe,
# and its slot, until the run ends. Here wineboot starts them with their
# output in a log, and one idle Wine process keeps them up until "stop": a
# test never starts them again. The environment (WINEPREFIX and the rest)
# is the caller's.
set -eu
build=$2
log=$build/wine.log
fifo=$build/wine-idle.fifo
case $1 in
  start)
    wineboot -i > "$log" 2>&1
    [ -p "$fifo" ] || { rm -f "$fifo"; mkfifo "$fifo"; }
    # cmd waits for a line that never comes: the fifo is opened for reading
    # and writing, so it has a writer for as long as cmd itself.
    wine cmd.exe /c "set /p idle=" <> "$fifo" >> "$log" 2>&1 &
    ;;
  stop)
    wineserver -k || true
    ;;
  *)
    echo "usage: $0 start|stop BUILD_DIR" >&2
    exit 2
    ;;
esac
