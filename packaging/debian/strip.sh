#!/bin/sh
# strip as Debian's dh_strip strips a program: the symbols, and the
# compiler's .comment and .note sections that nothing at run time reads.
# scripts/package.sh makes this CMake's strip, which cpack runs on each
# installed program.
exec strip --remove-section=.comment --remove-section=.note "$@"
