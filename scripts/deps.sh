# Sourced by the scripts: installs, with apt-get, every Debian package the build,
# the tests and the demo need that is not installed yet.
WYR_PACKAGES=(
  cmake ninja-build g++ clang libclang-rt-14-dev pkg-config binutils
  zlib1g-dev libjpeg-dev libtiff-dev libopenjp2-7-dev libicu-dev
  libboost-date-time-dev libboost-system-dev liblua5.1-0-dev lua5.1 liblog4cplus-dev
  libgtest-dev
  qpdf poppler-utils mupdf-tools ghostscript jbig2dec libjbig2dec0-dev libtiff-tools
  python3 python3-pikepdf python3-fonttools img2pdf imagemagick libxml2-utils
  icc-profiles-free openssl bc clang-format djvulibre-bin libopenjp2-tools netpbm groff
  python3-matplotlib python-matplotlib-data aglfn fonts-dejavu-core fonts-liberation2 fonts-wqy-zenhei python3-pypdf
  tesseract-ocr tesseract-ocr-lat
  python3-pycryptodome fonts-urw-base35
)

wyr_install_missing() {
  local missing=() p
  for p in "${WYR_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# Builds hold back new compile jobs while the machine's load is above its core count
# (ninja -l), so that several builds on one machine do not exhaust its memory.
# Configures and builds into the folder $1 with the extra CMake arguments that follow.
wyr_build() {
  local dir=$1; shift
  cmake -S "$WYR_ROOT" -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j"$(nproc)" -- -l"$(nproc)"
}

# Brings the build folder $1 up to date, configuring it first when it is new.
wyr_ensure_built() {
  local dir=$1; shift
  if [ -f "$dir/build.ninja" ]; then
    cmake --build "$dir" -j"$(nproc)" -- -l"$(nproc)"
  else
    wyr_install_missing
    wyr_build "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
  fi
}
