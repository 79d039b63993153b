#!/usr/bin/env bash
# Generates the few media files the fake provider serves for every stream id:
#   live.ts              live-like MPEG-TS (testsrc + tone, one keyframe a second)
#   hls/index.m3u8       the same cut into 2-second HLS segments (hls/seg_NNN.ts)
#   movie.mp4            H.264, two AAC tracks (ara, eng), two mov_text subtitles (ara, eng)
#   movie.mkv            the same streams with SubRip subtitles
#   episode.mp4 / .mkv   a shorter programme with one audio track
#
# Usage: make_media.sh [--media-dir DIR] [--tiny] [--force]
#   --media-dir DIR  where to write (default: media/ next to this script)
#   --tiny           very short, very small files (for tests of the provider itself)
#   --force          regenerate even when DIR already holds a complete set
#
# Generation runs once per directory: a stamp written last marks a complete set, and a lock
# keeps parallel callers (two provider instances, parallel tests) from writing at once.
set -euo pipefail

HERE=$(cd "$(dirname "$0")" && pwd)
MEDIA_DIR="$HERE/media"
FORCE=0
TINY=0
while [ $# -gt 0 ]; do
  case "$1" in
    --media-dir) MEDIA_DIR=${2:?--media-dir needs a directory}; shift 2 ;;
    --media-dir=*) MEDIA_DIR=${1#--media-dir=}; shift ;;
    --tiny) TINY=1; shift ;;
    --force) FORCE=1; shift ;;
    -h|--help) sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "make_media.sh: unknown argument: $1" >&2; exit 2 ;;
  esac
done

command -v ffmpeg >/dev/null || { echo "make_media.sh: ffmpeg is not installed (scripts/setup.sh installs it)" >&2; exit 1; }

if [ "$TINY" = 1 ]; then
  SIZE=160x90; LIVE_S=4; MOVIE_S=4; EPISODE_S=3
else
  SIZE=640x360; LIVE_S=10; MOVIE_S=30; EPISODE_S=20
fi
# Bump the first word when the set of files or their make-up changes.
STAMP_TEXT="v2 $SIZE $LIVE_S $MOVIE_S $EPISODE_S"

mkdir -p "$MEDIA_DIR"
MEDIA_DIR=$(cd "$MEDIA_DIR" && pwd)
exec 9>"$MEDIA_DIR/.lock"
flock 9

if [ "$FORCE" = 0 ] && [ -f "$MEDIA_DIR/.ready" ] && [ "$(cat "$MEDIA_DIR/.ready")" = "$STAMP_TEXT" ]; then
  exit 0
fi
rm -f "$MEDIA_DIR/.ready"

TMP=$(mktemp -d "$MEDIA_DIR/.tmp.XXXXXX")
trap 'rm -rf "$TMP"' EXIT

ff() { ffmpeg -hide_banner -loglevel error -nostdin -y "$@"; }
FPS=25
X264=(-c:v libx264 -preset ultrafast -pix_fmt yuv420p -r $FPS -g $FPS -keyint_min $FPS -sc_threshold 0)
AAC=(-c:a aac -b:a 64k -ar 48000 -ac 2)

# One SubRip file per language, a cue every 2 seconds over the whole movie.
write_srt() { # lang text-prefix seconds file
  local n=1 t=0 file=$4
  : >"$file"
  while [ $t -lt "$3" ]; do
    local end=$((t + 2)); [ $end -gt "$3" ] && end=$3
    printf '%d\n00:00:%02d,000 --> 00:00:%02d,500\n%s %d\n\n' "$n" "$t" "$((end - 1))" "$2" "$n" >>"$file"
    n=$((n + 1)); t=$((t + 2))
  done
}
write_srt ara "ترجمة عربية" "$MOVIE_S" "$TMP/ara.srt"
write_srt eng "English subtitle" "$MOVIE_S" "$TMP/eng.srt"

# Live: testsrc with its running counter, a 440 Hz tone.
ff -f lavfi -i "testsrc=size=$SIZE:rate=$FPS:duration=$LIVE_S" \
   -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=$LIVE_S" \
   -map 0:v -map 1:a "${X264[@]}" "${AAC[@]}" -metadata:s:a:0 language=ara \
   -f mpegts "$TMP/live.ts"

mkdir -p "$TMP/hls"
ff -i "$TMP/live.ts" -c copy -f hls -hls_time 2 -hls_list_size 0 -hls_playlist_type vod \
   -hls_segment_filename "$TMP/hls/seg_%03d.ts" "$TMP/hls/index.m3u8"

# Movie: two audio tracks and two subtitle tracks, each tagged with its language.
ff -f lavfi -i "testsrc2=size=$SIZE:rate=$FPS:duration=$MOVIE_S" \
   -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=$MOVIE_S" \
   -f lavfi -i "sine=frequency=660:sample_rate=48000:duration=$MOVIE_S" \
   -i "$TMP/ara.srt" -i "$TMP/eng.srt" \
   -map 0:v -map 1:a -map 2:a -map 3:s -map 4:s \
   "${X264[@]}" "${AAC[@]}" -c:s mov_text \
   -metadata:s:a:0 language=ara -metadata:s:a:0 title="العربية" \
   -metadata:s:a:1 language=eng -metadata:s:a:1 title="English" \
   -metadata:s:s:0 language=ara -metadata:s:s:1 language=eng \
   -movflags +faststart "$TMP/movie.mp4"
ff -i "$TMP/movie.mp4" -i "$TMP/ara.srt" -i "$TMP/eng.srt" \
   -map 0:v -map 0:a -map 1:s -map 2:s -c copy -c:s srt \
   -metadata:s:a:0 title="العربية" -metadata:s:a:1 title="English" \
   -metadata:s:s:0 language=ara -metadata:s:s:1 language=eng "$TMP/movie.mkv"

# Episode: colour bars, one tone.
ff -f lavfi -i "smptebars=size=$SIZE:rate=$FPS:duration=$EPISODE_S" \
   -f lavfi -i "sine=frequency=330:sample_rate=48000:duration=$EPISODE_S" \
   -map 0:v -map 1:a "${X264[@]}" "${AAC[@]}" -metadata:s:a:0 language=eng \
   -movflags +faststart "$TMP/episode.mp4"
ff -i "$TMP/episode.mp4" -map 0 -c copy "$TMP/episode.mkv"

# Swap the new set in; the stamp goes last.
rm -rf "$MEDIA_DIR/hls"
mv "$TMP/hls" "$MEDIA_DIR/hls"
for f in live.ts movie.mp4 movie.mkv episode.mp4 episode.mkv; do mv -f "$TMP/$f" "$MEDIA_DIR/$f"; done
printf '%s' "$STAMP_TEXT" >"$MEDIA_DIR/.ready"
