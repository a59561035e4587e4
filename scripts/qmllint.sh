#!/usr/bin/env bash
# Lints every QML file tracked in the repository with qmllint, against the project's QML
# modules as the build made them. Fails on any warning at qmllint's default levels
# (imports, types, unknown properties, required properties, signal handlers, unqualified
# names, ...).
# Usage: qmllint.sh <build dir>
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
qmllint=${QMLLINT:-/usr/lib/qt6/bin/qmllint}
if [ ! -x "$qmllint" ]; then
  echo "qmllint.sh: $qmllint not found (Debian package qt6-declarative-dev-tools)" >&2
  exit 1
fi
if [ ! -d "$build/qml" ]; then
  echo "qmllint.sh: no QML modules in $build/qml; build first" >&2
  exit 1
fi

mapfile -t files < <(git -C "$here" ls-files '*.qml')
status=0
for f in "${files[@]}"; do
  json=$("$qmllint" -I "$build/qml" --json - "$here/$f" 2>/dev/null || true)
  if ! python3 - "$here/$f" "$json" <<'PY'
import json, sys

path, text = sys.argv[1], sys.argv[2]
source = open(path, encoding="utf-8").read()
try:
    report = json.loads(text)
except ValueError:
    print(f"{path}: qmllint gave no report", file=sys.stderr)
    sys.exit(1)
bad = []
for entry in report.get("files", []):
    for w in entry.get("warnings", []):
        if w.get("type") not in ("warning", "critical"):
            continue
        bad.append(w)
for w in bad:
    line = source.splitlines()[w["line"] - 1] if w.get("line") else ""
    print(f"{path}:{w.get('line')}:{w.get('column')}: {w.get('message')}\n    {line.strip()}",
          file=sys.stderr)
sys.exit(1 if bad else 0)
PY
  then
    status=1
  fi
done
[ "$status" -eq 0 ] && echo "qmllint: ${#files[@]} files clean"
exit "$status"
