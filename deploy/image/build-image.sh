#!/usr/bin/env bash
# Builds the container image of vantrel-batch from Debian's packages alone: a debootstrap
# root (minbase) with the libraries the built program links against, CA certificates and
# the SASL modules, then the program. The root is made into an image with buildah (from
# scratch) or podman (import) where one of them is installed; else it is left as a tar file
# for any other tool.
#
#   deploy/image/build-image.sh [--program PATH] [--root DIR] [--suite SUITE]
#                               [--mirror URL] [--image NAME] [--root-only]
#
# --program   the built vantrel-batch (default build-release/vantrel-batch: cmake --preset
#             release && cmake --build --preset release --target vantrel-batch)
# --root      where the root is made (default build-image/root); made anew each time
# --suite     the Debian release the program was built on (default: this machine's)
# --mirror    a Debian mirror (default: the first of this machine's apt sources)
# --image     the image's name (default vantrel-batch:latest)
# --root-only make the root and stop
# Needs root (debootstrap, chroot) and debootstrap.
set -euo pipefail

program=build-release/vantrel-batch
root=build-image/root
suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
mirror=
image=vantrel-batch:latest
root_only=0
while [ $# -gt 0 ]; do
  case "$1" in
    --program) program=$2; shift 2 ;;
    --root) root=$2; shift 2 ;;
    --suite) suite=$2; shift 2 ;;
    --mirror) mirror=$2; shift 2 ;;
    --image) image=$2; shift 2 ;;
    --root-only) root_only=1; shift ;;
    *) echo "build-image.sh: unknown option $1" >&2; exit 1 ;;
  esac
done

say() { echo "build-image.sh: $*" >&2; }
[ -x "$program" ] || { say "no built program at $program"; exit 1; }
command -v debootstrap >/dev/null || { say "debootstrap is not installed (apt-get install debootstrap)"; exit 1; }

if [ -z "$mirror" ]; then
  mirror=$(grep -h -o -E '^URIs: *[^ ]+' /etc/apt/sources.list.d/*.sources 2>/dev/null | head -n1 | awk '{print $2}')
  [ -n "$mirror" ] || mirror=$(grep -h -o -E '^deb +[^ ]+' /etc/apt/sources.list 2>/dev/null | head -n1 | awk '{print $2}')
  [ -n "$mirror" ] || { say "no Debian mirror found in the apt sources: give --mirror"; exit 1; }
fi

# The packages that hold the libraries the program is linked against, as this machine has
# them: the image gets the same ones from the same release.
packages=(ca-certificates libsasl2-modules)
while read -r library; do
  [ -n "$library" ] || continue
  owner=$(dpkg -S "$library" 2>/dev/null || dpkg -S "$(readlink -f "$library")" 2>/dev/null ||
          dpkg -S "${library#/usr}" 2>/dev/null || true)
  owner=${owner%%:*}
  [ -n "$owner" ] && packages+=("$owner")
done < <(ldd "$program" | awk '$2 == "=>" && $3 ~ /^\// {print $3}')
mapfile -t packages < <(printf '%s\n' "${packages[@]}" | sort -u)
say "packages: ${packages[*]}"

# The root is made anew, but only over a folder this script made (or an empty one).
if [ -e "$root" ] && [ -n "$(ls -A "$root" 2>/dev/null)" ] && [ ! -e "$root/.vantrel-image-root" ]; then
  say "$root is there and is no root this script made: give another --root"
  exit 1
fi
umount "$root/proc" 2>/dev/null || true
rm -rf "$root"
mkdir -p "$root"
touch "$root/.vantrel-image-root"
include=$(IFS=,; echo "${packages[*]}")
debootstrap --variant=minbase --include="$include" "$suite" "$root" "$mirror" >&2

install -D -m 0755 "$program" "$root/usr/local/bin/vantrel-batch"
# What the image does not need at run time: the package caches and lists.
rm -rf "$root"/var/cache/apt/archives/*.deb "$root"/var/lib/apt/lists/*
# An unprivileged user for the runs; the state (journals, locks) and the reports go in
# volumes mounted at /state and /reports.
chroot "$root" /usr/sbin/useradd --uid 10001 --user-group --home-dir /state --no-create-home \
  --shell /usr/sbin/nologin vantrel
mkdir -p "$root/state" "$root/reports"
chroot "$root" /bin/chown 10001:10001 /state /reports
# The program runs in the root as it is; /proc only for the run (a build with the address
# sanitizer, as the tests use, needs it).
mount -t proc proc "$root/proc"
trap 'umount "$root/proc" 2>/dev/null || true' EXIT
chroot "$root" /usr/local/bin/vantrel-batch --version >&2
umount "$root/proc"
trap - EXIT
[ "$root_only" -eq 1 ] && { say "root made in $root"; exit 0; }

entry='["/usr/local/bin/vantrel-batch"]'
if command -v buildah >/dev/null; then
  container=$(buildah from scratch)
  # As an archive: buildah copy would give every file to root, /state and /reports too,
  # where the image's user 10001 could then write nothing; an archive keeps the owners.
  tar -C "$root" --numeric-owner -cf "$root.tar" .
  buildah add "$container" "$root.tar" / >/dev/null
  rm -f "$root.tar"
  buildah config --entrypoint "$entry" --user 10001 --workingdir /state \
    --env XDG_STATE_HOME=/state --env HOME=/state "$container"
  buildah commit "$container" "$image"
  buildah rm "$container" >/dev/null
elif command -v podman >/dev/null; then
  tar -C "$root" -c . | podman import --change "ENTRYPOINT $entry" --change 'USER 10001' \
    --change 'WORKDIR /state' --change 'ENV XDG_STATE_HOME=/state HOME=/state' - "$image"
else
  tar -C "$root" -czf "$root.tar.gz" .
  say "neither buildah nor podman is installed: the root is in $root.tar.gz (docker import, or any tool that imports a root file system)"
fi
