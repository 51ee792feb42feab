#!/bin/sh
# The desktop URL opener's stand-in for tests. The client starts it as
# "<opener> <url>", without a shell; it appends the URL as one line to the
# file named by RECORDING_OPENER_LOG and exits with RECORDING_OPENER_STATUS
# (default 0). Called with any other number of arguments it records nothing
# and exits with status 2, so a caller that splits the address fails.
[ "$#" -eq 1 ] || exit 2
printf '%s\n' "$1" >> "${RECORDING_OPENER_LOG:?RECORDING_OPENER_LOG is not set}"
exit "${RECORDING_OPENER_STATUS:-0}"
