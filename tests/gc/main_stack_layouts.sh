#!/bin/sh
# Runs the main-thread stack check of test_gc ($1) under other start layouts:
# a larger stack limit with a long environment (it lies between the start's
# stack pointer and the top of the stack), and a long program path (the last
# thing the kernel copies, right below the top). $2: a scratch folder.
set -e
test_gc=$1
scratch=$2
filter=--gtest_filter=HeapPlatform.MainThreadStack*
(ulimit -s 32768 && QEL_LONG_ENV=$(head -c 100000 /dev/zero | tr '\0' x) QEL_LONG_ENV2=$(head -c 100000 /dev/zero | tr '\0' z) "$test_gc" "$filter")
(ulimit -s 4096 && "$test_gc" "$filter")
long="$scratch/test_gc_at_a_much_longer_path_$(head -c 180 /dev/zero | tr '\0' y)"
ln -sf "$test_gc" "$long"
"$long" "$filter"
rm -f "$long"
