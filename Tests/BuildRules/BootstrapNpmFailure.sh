#!/usr/bin/env bash
# scripts/bootstrap when npm cannot fetch llama.cpp's packages: it fails with npm's own error and
# what to check, and installs nothing. npm is a stand-in that fails as an unreachable registry does
# (and, as npm, says nothing when asked to be silent).
set -uo pipefail
machine="$(mktemp -d)"
trap 'rm -rf "$machine"' EXIT
mkdir -p "$machine/bin"
cat >"$machine/bin/npm" <<'STANDIN'
#!/usr/bin/env bash
if [ "$1" = config ]; then echo "https://registry.example.invalid/"; exit 0; fi
# Like npm, silent means no word at all, not even the error.
case " $* " in *" --silent "* | *" --loglevel=silent "*) exit 1 ;; esac
echo "npm error code ENOTFOUND" >&2
echo "npm error network request to https://registry.example.invalid/node-llama-cpp failed" >&2
exit 1
STANDIN
chmod +x "$machine/bin/npm"
output="$(PATH="$machine/bin:$PATH" CORVALINE_LLAMA_CPP_ROOT="$machine/llama" "$1/scripts/bootstrap" 2>&1)"
status=$?
failures=0
check() {
  if ! grep -qF -- "$1" <<<"$output"; then
    echo "missing from the output: $1"
    failures=$((failures + 1))
  fi
}
[ "$status" -ne 0 ] || { echo "bootstrap succeeded"; failures=$((failures + 1)); }
check "npm error code ENOTFOUND"
check "npm error network request to https://registry.example.invalid/node-llama-cpp failed"
check "check the network and the registry npm uses (https://registry.example.invalid/)"
[ ! -e "$machine/llama" ] || { echo "something was installed"; failures=$((failures + 1)); }
if [ "$failures" -eq 0 ]; then echo "all cases pass"; else printf '%s\n' "$output"; fi
