#!/bin/sh
# The desktop URL opener's stand-in for tests. The client starts it as
# "<opener> <url>", without a shell; it appends the URL as one line to the
# file named by RECORDING_OPENER_LOG and exits with RECORDING_OPENER_STATUS
# (default 0). Called with any other number of arguments it records nothing
# and exits with status 2, so a caller that splits the address fails. With
# RECORDING_OPENER_HANG=<file> it records the URL, writes its process id into
# that file and then does not exit until killed (an opener stuck on a display
# that does not answer).
[ "$#" -eq 1 ] || exit 2
printf '%s\n' "$1" >> "${RECORDING_OPENER_LOG:?RECORDING_OPENER_LOG is not set}"
if [ -n "${RECORDING_OPENER_HANG:-}" ]; then
  echo $$ > "$RECORDING_OPENER_HANG"
  exec sleep 100000
fi
exit "${RECORDING_OPENER_STATUS:-0}"
