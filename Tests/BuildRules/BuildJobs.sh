#!/usr/bin/env bash
# scripts/build-jobs on machines of its own: the job count is bounded by the cores, by the memory
# available and by a container's limit, and CORVALINE_BUILD_JOBS overrides it.
set -uo pipefail
script="$1/scripts/build-jobs"
machine="$(mktemp -d)"
trap 'rm -rf "$machine"' EXIT
failures=0

# expect <label> <expected output or "error"> <cores> <available MB> <cgroup limit: none|max|MB> <cgroup used MB> [VAR=value...]
expect() {
  local label="$1" expected="$2" cores="$3" available_mb="$4" limit="$5" used_mb="$6"
  shift 6
  rm -rf "$machine/cgroup" && mkdir -p "$machine/cgroup"
  printf 'MemTotal:       99999999 kB\nMemFree:          1000 kB\nMemAvailable:   %d kB\n' $((available_mb * 1024)) >"$machine/meminfo"
  case "$limit" in
    none) ;;
    max) echo max >"$machine/cgroup/memory.max"; echo $((used_mb * 1048576)) >"$machine/cgroup/memory.current" ;;
    *) echo $((limit * 1048576)) >"$machine/cgroup/memory.max"; echo $((used_mb * 1048576)) >"$machine/cgroup/memory.current" ;;
  esac
  local output status
  output="$(env -u CORVALINE_BUILD_JOBS -u CORVALINE_BUILD_JOB_MEGABYTES OMP_NUM_THREADS="$cores" \
    CORVALINE_MEMINFO="$machine/meminfo" CORVALINE_CGROUP="$machine/cgroup" "$@" "$script" 2>/dev/null)"
  status=$?
  if [ "$expected" = error ]; then
    [ "$status" -ne 0 ] && return
    output="exit 0 with '$output'"
  elif [ "$status" -eq 0 ] && [ "$output" = "$expected" ]; then
    return
  fi
  echo "FAIL $label: expected $expected, got $output (status $status)"
  failures=$((failures + 1))
}

expect "thirteen cores, 8 GB: the memory decides" 11 13 8192 none 0
expect "thirteen cores, 64 GB: the cores decide" 13 13 65536 none 0
expect "too little memory for one job still builds" 1 4 500 none 0
expect "a container's 4 GB limit with 1 GB used" 4 13 65536 4096 1024
expect "a container without a limit" 13 13 65536 max 9000
expect "a container limit above the machine's memory" 5 13 4096 65536 0
expect "a container at its limit" 1 13 65536 2048 4096
expect "CORVALINE_BUILD_JOBS chooses" 5 13 500 none 0 CORVALINE_BUILD_JOBS=5
expect "CORVALINE_BUILD_JOBS=0 is refused" error 13 8192 none 0 CORVALINE_BUILD_JOBS=0
expect "CORVALINE_BUILD_JOBS=many is refused" error 13 8192 none 0 CORVALINE_BUILD_JOBS=many
expect "a larger figure per job" 8 13 8192 none 0 CORVALINE_BUILD_JOB_MEGABYTES=1000

[ "$failures" -eq 0 ] && echo "build-jobs: all cases pass"
exit $((failures > 0))
