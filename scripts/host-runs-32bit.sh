#!/usr/bin/env bash
# Exits 0 when this machine can execute 32-bit x86 programs, 1 when it cannot
# (a kernel built without 32-bit support answers "Exec format error"), with
# the reason on standard output.
#
# The probe is a 95-byte static 32-bit program written here byte for byte, so
# it needs no 32-bit compiler, loader or library: one ELF header, one program
# header, and `mov eax, 1; xor ebx, ebx; mov bl, 42; int 0x80` (exit with 42).
# Exit status 42 means the kernel ran it.
#
# ORNA_NO_32BIT=1 makes the probe answer "cannot", to try on one machine what
# the scripts do on the other kind.
set -u
if [ "${ORNA_NO_32BIT:-0}" = 1 ]; then
    echo "32-bit programs cannot run here (ORNA_NO_32BIT=1 is set)"
    exit 1
fi
probe=$(mktemp /tmp/orna-probe32.XXXXXX)
trap 'rm -f "$probe"' EXIT
printf '\x7f\x45\x4c\x46\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00'\
'\x02\x00\x03\x00\x01\x00\x00\x00\x54\x80\x04\x08\x34\x00\x00\x00'\
'\x00\x00\x00\x00\x00\x00\x00\x00\x34\x00\x20\x00\x01\x00\x00\x00'\
'\x00\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x80\x04\x08'\
'\x00\x80\x04\x08\x5f\x00\x00\x00\x5f\x00\x00\x00\x05\x00\x00\x00'\
'\x00\x10\x00\x00\xb8\x01\x00\x00\x00\x31\xdb\xb3\x2a\xcd\x80' >"$probe"
chmod +x "$probe"
status=0
error=$("$probe" 2>&1) || status=$?
if [ "$status" = 42 ]; then
    exit 0
fi
error=${error##*: }
echo "32-bit programs cannot run here (a 32-bit test program ended with status $status${error:+: $error})"
exit 1
