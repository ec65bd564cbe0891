#!/bin/sh
# The demo's full installer: it installs nothing, it leaves a marker beside
# itself naming the arguments it was started with, and ends.
printf '%s\n' "$@" > "$(dirname "$0")/installer-ran.txt"
