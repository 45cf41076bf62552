#!/usr/bin/env bash
# Installs the Debian packages Trovelander needs to build, run and test.
# Idempotent: only missing packages are installed, and the package lists are
# refreshed at most once per run. Later subsystems append to PACKAGES.
set -euo pipefail

PACKAGES=(
  # toolchain
  cmake ninja-build g++ pkg-config ccache
  # Qt 6 (Widgets, DBus for sleep inhibition; OpenGL dev is needed by some Qt configs)
  qt6-base-dev libqt6opengl6-dev
  # the start reads the font configuration on a thread of its own
  libfontconfig-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # fonts so offscreen widgets render text
  fonts-dejavu-core
  # version-resource tests compare against exiftool
  libimage-exiftool-perl
  # process tests compare against ps; sleep-inhibition tests run a private message bus
  procps dbus-daemon
  # trash tests check that trash-cli and the program read each other's trash
  trash-cli
  # mount tests compare against findmnt and mount real ext4 images in a private namespace
  util-linux mount e2fsprogs
  # known-folder tests compare against xdg-user-dir
  xdg-user-dirs
  # the elevate button's shield and other theme icons
  adwaita-icon-theme
  # thumbnails: SVG, TIFF/WebP decoders; fixtures made by ImageMagick and ffmpeg;
  # an installed thumbnailer for the "shell" route
  qt6-svg-dev qt6-image-formats-plugins imagemagick ffmpeg ffmpegthumbnailer
  # open-with and launcher tests compare against gio and xdg-mime, build the
  # association cache and validate written desktop entries
  libglib2.0-bin xdg-utils desktop-file-utils
  # text-reader tests compare line-end counts with dos2unix --info
  dos2unix
  # the search benchmark measures name searches beside fd's
  fd-find
  # desktop alerts and hints are rendered to PNG on a virtual X server; a
  # window manager draws the title bars of the rendered dialogs
  xvfb xauth openbox
  # the embedded-viewer tests read the window tree of their X server with xwininfo
  x11-utils
  # locked-file tests compare the holders found with fuser's
  psmisc
  # the tree-copy tests compare a copied tree with cp -a's through rsync's itemized dry run
  rsync
  # archives: the 7-Zip library (7z.so) is loaded at run time; the 7z command,
  # tar, gzip, bzip2 and xz make the test corpus and are the benchmarks' peers
  p7zip-full tar gzip bzip2 xz-utils
  # the archive-creation tests list what they wrote with a second reader, bsdtar
  libarchive-tools
  # the type-detection tests recognise streams the zstd and lzma tools write
  zstd
  # FTP tests run real servers on 127.0.0.1 (pyftpdlib through /usr/bin/python3,
  # with OpenSSL for FTPS, and vsftpd, which insists on TLS session reuse);
  # curl and lftp are the peers of the transfer tests and benchmarks
  python3-pyftpdlib python3-openssl vsftpd curl lftp
  # the news feed's items are compared with a second reader's, feedparser
  python3-feedparser
  # viewer: the code view (QScintilla), the PDF view (Qt Pdf) and the web view
  # (Qt WebEngine)
  libqscintilla2-qt6-dev qt6-pdf-dev qt6-webengine-dev
  # the hash tool's algorithms are checked against rhash, PHP's hash functions
  # and OpenSSL; its .sfv files against cksfv
  rhash php-cli openssl cksfv
  # the duplicate finder keeps its working database in SQLite; its groups are
  # checked against jdupes and rdfind; folder statistics draw with Qt Charts
  libsqlite3-dev sqlite3 jdupes rdfind qt6-charts-dev
  # the launcher's icon cache files are checked with icotool
  icoutils
  # media player: libvlc (with its plugins and cvlc, which the playlist tests
  # read our playlists back with), Qt Multimedia over GStreamer, TagLib, the
  # projectM visualiser with its presets; ffmpeg, sox and metaflac make the
  # test fixtures
  libvlc-dev vlc-plugin-base libvlc-bin vlc-bin vlc-plugin-visualization
  qt6-multimedia-dev gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  libtag1-dev libprojectm-dev projectm-data sox flac
)

# `make fuzz` also needs clang with its libFuzzer runtime.
if [ "${1:-}" = "--fuzz" ]; then
  PACKAGES+=(clang libclang-rt-14-dev)
fi
# `make deb`: CPack finds the package's library dependencies with dpkg-shlibdeps
# and its programs with file.
if [ "${1:-}" = "--deb" ]; then
  PACKAGES+=(dpkg-dev file)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# Refresh lists once; a stale list is the usual reason an install fails.
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
