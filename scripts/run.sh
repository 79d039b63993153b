#!/usr/bin/env bash
# Installs what is missing, builds, starts the bundled demo provider on 127.0.0.1 (an Xtream
# server and a provider panel) and the player in panel mode, in a demo profile of its own (the
# user's own profile is untouched). The player opens on the sign-in screen with its MAC; the
# demo panel assigns the demo playlist to every device, so it signs in by itself within
# seconds. Each run starts as a fresh device. Closing the player stops the provider.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$PWD"
BUILD_DIR=${BUILD_DIR:-build}
bash scripts/build.sh

DEMO="${CORVEL_DEMO_DIR:-${XDG_STATE_HOME:-$HOME/.local/state}/corvel-player-demo}"
mkdir -p "$DEMO"
export XDG_CONFIG_HOME="$DEMO/config" XDG_DATA_HOME="$DEMO/data" XDG_CACHE_HOME="$DEMO/cache"
# The demo keeps its password in its own profile, never in the user's keyring.
export DBUS_SESSION_BUS_ADDRESS="disabled:"

PORT_FILE="$DEMO/provider.port"
rm -f "$PORT_FILE"
PANEL_KEY="demo-panel-$RANDOM$RANDOM"
python3 tools/fake-provider/fake_provider.py --port 0 --port-file "$PORT_FILE" \
  --media-dir "$DEMO/media" --speed-limit "${CORVEL_DEMO_SPEED_LIMIT:-5000000}" \
  --panel-demo --panel-key "$PANEL_KEY" >"$DEMO/provider.log" 2>&1 &
PROVIDER_PID=$!
trap 'kill "$PROVIDER_PID" 2>/dev/null || true' EXIT

for _ in $(seq 1 600); do
  [ -s "$PORT_FILE" ] && break
  kill -0 "$PROVIDER_PID" 2>/dev/null || { echo "The demo provider did not start; see $DEMO/provider.log" >&2; exit 1; }
  sleep 0.1
done
[ -s "$PORT_FILE" ] || { echo "The demo provider did not start in time" >&2; exit 1; }
PORT=$(cat "$PORT_FILE")
# The speed test measures against the demo provider (40 Mbit/s each way unless told otherwise).
export CORVEL_SPEEDTEST_URL="${CORVEL_SPEEDTEST_URL:-http://127.0.0.1:$PORT}"

# A fresh device: no playlist yet (the provider's port changes every run).
rm -f "$XDG_CONFIG_HOME/corvel-player/preferences.json" "$XDG_DATA_HOME/corvel-player/credentials.json"
export CORVEL_PANEL_URLS="http://127.0.0.1:$PORT" CORVEL_PANEL_KEY="$PANEL_KEY"
"$ROOT/$BUILD_DIR/src/host/corvel-player" "$@"
