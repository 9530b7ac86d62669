# The load floor of a plug-in file: the oldest system it still loads on.
# Sourced by tests/check_exports.sh and octave/tests/check_exports.sh.
#
# The dynamic loader refuses a file that needs a symbol version its C library
# does not define, so the versions a file needs name the oldest C library it
# loads with. The floor is GLIBC_2.17 (Red Hat Enterprise Linux 7 and
# CentOS 7), well below the C library of the machine that builds the files.
# A C++ runtime version (GLIBCXX_*, CXXABI_*) would tie the file to the
# host's own libstdc++; the MATLAB files carry theirs inside.
#
# The versions creep up without a change of our source: the linker binds
# each C library function at its newest version, and new C libraries add
# versions (memcpy at GLIBC_2.14; exp, log and pow at GLIBC_2.29).

load_floor_glibc=2.17

# needed_versions <file>: "library version" for each version the file needs,
# read from its version-needs section (.gnu.version_r).
needed_versions() {
  readelf -V -W "$1" | awk '
    /^Version needs section/ { in_needs = 1; next }
    /^Version (definition|symbols) section/ { in_needs = 0 }
    in_needs && /File:/ { for (i = 1; i < NF; i++) if ($i == "File:") library = $(i + 1) }
    in_needs && /Name:/ { for (i = 1; i < NF; i++) if ($i == "Name:") print library, $(i + 1) }'
}

# load_floor_faults <file> [cxx]: prints every needed version above the floor,
# with the symbols that bind it, and fails if there is one. With "cxx" the C++
# runtime's versions are allowed (a file that shares its host's libstdc++).
load_floor_faults() {
  local file=$1 allow_cxx=${2:-}
  local library version number newest faults=0 floor="at most GLIBC_$load_floor_glibc"
  [ "$allow_cxx" = cxx ] || floor+=", no C++ runtime version"
  while read -r library version; do
    case $version in
      GLIBC_[0-9]*)
        number=${version#GLIBC_}
        newest=$(printf '%s\n' "$load_floor_glibc" "$number" | sort -V | tail -n 1)
        [ "$number" != "$load_floor_glibc" ] && [ "$newest" = "$number" ] || continue
        ;;
      GLIBC_*) ;;  # GLIBC_PRIVATE: the C library's internals, new in every release
      GLIBCXX_* | CXXABI_*) [ "$allow_cxx" = cxx ] && continue ;;
      *) continue ;;
    esac
    echo "needs $version of $library (the floor: $floor), for:" \
      $(readelf --dyn-syms -W "$file" |
        awk -v v="$version" '$7 == "UND" { n = index($8, "@"); if (n && substr($8, n + 1) == v) print substr($8, 1, n - 1) }' |
        sort -u | head -n 6)
    faults=1
  done < <(needed_versions "$file")
  return $faults
}

# load_floor_self_test [cxx]: shows that load_floor_faults fails the files it
# must fail, on two small libraries built here: one whose exp binds the
# newest version the C library has (GLIBC_2.29 on Debian 12), one that needs
# the shared C++ runtime. A check that passes everything would pass a real
# regression unnoticed.
load_floor_self_test() {
  local allow_cxx=${1:-} compiler=${CXX:-c++} dir report status=0
  dir=$(mktemp -d)
  cat > "$dir/exp.cpp" <<'EOF'
#include <math.h>
extern "C" double probe(double x) { return exp(x); }
EOF
  cat > "$dir/cxx.cpp" <<'EOF'
#include <stdexcept>
#include <string>
extern "C" void probe(const char* text) { throw std::runtime_error(std::string(text)); }
EOF
  if ! "$compiler" -shared -fPIC -O0 -Wl,--as-needed -o "$dir/exp.so" "$dir/exp.cpp" -lm ||
     ! "$compiler" -shared -fPIC -O0 -o "$dir/cxx.so" "$dir/cxx.cpp"; then
    echo "load floor: cannot build the probe libraries with $compiler"
    rm -rf "$dir"
    return 1
  fi

  if needed_versions "$dir/exp.so" | grep -q ' GLIBC_2\.\(1[89]\|[2-9][0-9]\)'; then
    if report=$(load_floor_faults "$dir/exp.so" "$allow_cxx"); then
      echo "load floor: the check passes a library that needs $(needed_versions "$dir/exp.so" | tr '\n' ' ')"
      status=1
    elif ! grep -q 'needs GLIBC_.* for: exp' <<< "$report"; then
      echo "load floor: the check does not name exp: $report"
      status=1
    fi
  else
    echo "load floor: note: this C library binds exp at or below GLIBC_$load_floor_glibc; the newer-version case is not shown here"
  fi

  local result=0
  report=$(load_floor_faults "$dir/cxx.so" "$allow_cxx") || result=$?
  case $allow_cxx:$result in
    cxx:0) ;;
    cxx:*) echo "load floor: the check fails a C++ runtime version it allows: $report"; status=1 ;;
    *:0) echo "load floor: the check passes a library that needs $(needed_versions "$dir/cxx.so" | tr '\n' ' ')"; status=1 ;;
    *)
      if ! grep -q '^needs GLIBCXX_' <<< "$report" || ! grep -q '^needs CXXABI_' <<< "$report"; then
        echo "load floor: the check does not name both GLIBCXX and CXXABI: $report"
        status=1
      fi
      ;;
  esac
  rm -rf "$dir"
  return $status
}
