#!/bin/sh
# Prints the Windows build whose programs run under Wine here: win32 where the kernel runs 32-bit
# code (the 32-bit Wine loader starts), win64 otherwise.
if [ -x /lib/ld-linux.so.2 ] && /lib/ld-linux.so.2 --version >/dev/null 2>&1; then
    echo win32
else
    echo win64
fi
