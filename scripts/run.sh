#!/usr/bin/env bash
# Installs what is missing, builds the client and opens it.
#
#   ./scripts/run.sh                     starts the demo room on loopback and opens its invitation
#   ./scripts/run.sh 'zelvane://?url=…'  opens that link instead (no demo room)
#   ./scripts/run.sh --install-desktop [link]
#                                        also registers the "zelvane" link scheme for this user
#
# The demo room stops when the client exits.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="${ZV_BUILD_DIR:-$here/build}"

install_desktop=0
link=""
for arg in "$@"; do
  case "$arg" in
    --install-desktop) install_desktop=1 ;;
    -h|--help) sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) if [ -n "$link" ]; then echo "run: one link at most" >&2; exit 2; fi; link="$arg" ;;
  esac
done

"$here/scripts/setup.sh"
jobs=$(nproc 2>/dev/null || echo 4)
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target zelvane-mobile -j "$jobs"
client="$build/bin/zelvane-mobile"

if [ "$install_desktop" -eq 1 ]; then
  apps="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
  mkdir -p "$apps"
  exec_path=$(printf '%s' "$client" | sed 's/[&|\\]/\\&/g')
  sed "s|^Exec=.*|Exec=\"$exec_path\" %u|" "$here/src/platform/runtime/zelvane-mobile.desktop" \
    > "$apps/zelvane-mobile.desktop"
  if command -v xdg-mime >/dev/null 2>&1; then
    xdg-mime default zelvane-mobile.desktop x-scheme-handler/zelvane || true
  fi
  if command -v update-desktop-database >/dev/null 2>&1; then
    update-desktop-database "$apps" >/dev/null 2>&1 || true
  fi
  echo "run: registered the zelvane link scheme in $apps/zelvane-mobile.desktop"
fi

if [ -n "$link" ]; then
  exec "$client" "$link"
fi

# The demo room: portal and media server on free loopback ports.
work=$(mktemp -d)
room_pid=""
camera_pid=""
stop_room() {
  for pid in $camera_pid $room_pid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap stop_room EXIT
trap 'exit 130' INT TERM

python3 "$here/tests/roomservice/roomservice.py" --demo \
  --portal-port 0 --rtmp-port 0 --rtmpt-port 0 \
  >"$work/ports.json" 2>"$work/roomservice.log" </dev/null &
room_pid=$!

for _ in $(seq 1 200); do
  if grep -q '"link"' "$work/ports.json" 2>/dev/null; then break; fi
  if ! kill -0 "$room_pid" 2>/dev/null; then
    echo "run: the demo room did not start:" >&2
    cat "$work/roomservice.log" >&2
    exit 1
  fi
  sleep 0.1
done
demo_link=$(python3 -c 'import json, sys; print(json.loads(open(sys.argv[1]).readline())["link"])' \
  "$work/ports.json") || { echo "run: no invitation link from the demo room" >&2; exit 1; }
portal=$(python3 -c 'import json, sys; print(json.loads(open(sys.argv[1]).readline())["portalUrl"])' \
  "$work/ports.json")
echo "run: demo room at $portal"

# The lecturer's camera: a picture made here, published to the demo room in a loop as the
# lecturer's stream, which the room has every participant play.
rtmp_port=$(python3 -c 'import json, sys; print(json.loads(open(sys.argv[1]).readline())["rtmp"])' \
  "$work/ports.json")
read -r camera_stream camera_user < <(python3 -c 'import json, sys
p = json.load(open(sys.argv[1]))["demoPublish"]
print(p["streamName"], p["userId"])' "$here/tests/roomservice/demo.json")
if ffmpeg -loglevel error -y -f lavfi -i "testsrc2=size=320x240:rate=15" -t 10 \
     -c:v flv1 -q:v 5 -g 30 -an "$work/camera.flv" </dev/null; then
  ffmpeg -loglevel error -re -stream_loop -1 -i "$work/camera.flv" -c copy \
    -rtmp_conn "O:1 NS:ID:$camera_user O:0" -f flv "rtmp://127.0.0.1:$rtmp_port/demo/$camera_stream" \
    </dev/null >"$work/camera.log" 2>&1 &
  camera_pid=$!
else
  echo "run: could not make the lecturer's camera picture; the room shows no video" >&2
fi
echo "run: opening the demo room's invitation"

"$client" "$demo_link"
