#!/usr/bin/env bash
# Installs the Debian 12 packages needed to build and test the plug-ins (skips apt when all are there).
set -euo pipefail

# libpng-dev and libjpeg-dev come with the framework's package too; the embedded-picture reader
# calls them directly, so they are named here.
# fonts-open-sans is where resources/OpenSans-*.ttf were copied from (the build embeds the copies).
# libsoxr-dev: the band-limited resampler every rate change of an IR goes through.
# libcurl4: the framework loads it at run time for the update notifier's requests (and its tests).
# libxtst-dev and openbox: the test hosts use the editor with a person's mouse and keyboard (the
# XTest extension), on a bare X server and under a window manager.
packages=(g++ cmake ninja-build pkg-config ccache binutils patch
          juce-modules-source dpf-source libsoxr-dev libpng-dev libjpeg-dev libgtest-dev xvfb xauth fonts-open-sans
          libcurl4 libxtst-dev openbox)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
