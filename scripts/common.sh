# Shared by the scripts: sourced, not run.

# Installs those of the named Debian packages that are missing.
InstallMissing() {
  local missing=()
  for package in "$@"; do
    dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
}

# Parallel compile jobs: the machine is shared, so never more than eight.
BUILD_JOBS=$(nproc)
[ "$BUILD_JOBS" -le 8 ] || BUILD_JOBS=8
