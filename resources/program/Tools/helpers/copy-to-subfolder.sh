#!/bin/sh
# copy-to-subfolder.sh FOLDERNAME FILE...
# Copies each FILE into the folder FOLDERNAME beside it, made when missing;
# an existing copy is kept.
set -u
sub=$1
shift
status=0
for f in "$@"; do
    dir=$(dirname -- "$f")/$sub
    mkdir -p -- "$dir" && cp -n -p -- "$f" "$dir/" || status=1
done
exit "$status"
