# Sourced by the scripts in scripts/: installs the Debian 12 packages the project needs.
#   dbapi_install_packages build   compiler, CMake, Qt 5 SQL with the SQLite driver
#   dbapi_install_packages all     also Qt 6 SQL with its SQLite, MySQL and PostgreSQL drivers
#                                  (the Qt 6 build), GoogleTest, Google Benchmark, Qt 5's MySQL and
#                                  PostgreSQL drivers, throw-away MariaDB/PostgreSQL 15 servers
#                                  and clusters (Galera with rsync state transfer),
#                                  what cpack -G DEB needs, lintian and man for the package
#                                  checks, abidiff for the ABI check, and Xvfb for the
#                                  window test
#   dbapi_install_packages fuzz    clang with libFuzzer, for scripts/checks/fuzz (also in all)

DBAPI_BUILD_PACKAGES=(cmake g++ make pkg-config qtbase5-dev libqt5sql5-sqlite libsqlite3-dev)
DBAPI_TEST_PACKAGES=(tzdata libqt5sql5-mysql libqt5sql5-psql
    qt6-base-dev libqt6sql6-sqlite libqt6sql6-mysql libqt6sql6-psql libgtest-dev libbenchmark-dev
    xvfb xauth fonts-dejavu-core
    mariadb-server mariadb-client postgresql-15 postgresql-client-15 galera-4 rsync iproute2
    dpkg-dev file lintian man-db abigail-tools openssl python3)
DBAPI_FUZZ_PACKAGES=(clang libclang-rt-14-dev)

# Prints the packages of the list that dpkg does not report as installed.
dbapi_missing_packages() {
    local pkg status
    for pkg in "$@"; do
        status=$(dpkg-query -W -f='${db:Status-Status}' "$pkg" 2>/dev/null || true)
        [[ $status == installed ]] || printf '%s\n' "$pkg"
    done
}

dbapi_install_packages() {
    local set=${1:-all}
    local -a wanted missing sudo=()
    case $set in
        build) wanted=("${DBAPI_BUILD_PACKAGES[@]}") ;;
        all) wanted=("${DBAPI_BUILD_PACKAGES[@]}" "${DBAPI_TEST_PACKAGES[@]}" "${DBAPI_FUZZ_PACKAGES[@]}") ;;
        fuzz) wanted=("${DBAPI_FUZZ_PACKAGES[@]}") ;;
        *) echo "dbapi_install_packages: unknown set '$set' (build, all or fuzz)" >&2; return 2 ;;
    esac
    mapfile -t missing < <(dbapi_missing_packages "${wanted[@]}")
    if ((${#missing[@]} == 0)); then
        echo "packages: all ${#wanted[@]} present"
        return 0
    fi
    if ((EUID != 0)); then
        if ! command -v sudo >/dev/null; then
            echo "packages: missing ${missing[*]}, and not root without sudo" >&2
            return 1
        fi
        sudo=(sudo)
    fi
    echo "packages: installing ${missing[*]}"
    # A fresh machine has no package lists yet; an old list may name versions gone from the archive.
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
        -o Dpkg::Use-Pty=0 --no-install-recommends "${missing[@]}" </dev/null
}
