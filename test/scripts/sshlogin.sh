#!/bin/bash
# The README's way to spread runs over machines with GNU parallel, run as
# the README writes it: its lines that begin with "parallel", under the
# marker before them. Two ssh servers of the check's own listen on
# 127.0.0.1, each on a free port with its own host key, and take a client
# key the check makes; the paths are a few thousand files with hostile
# names, some missing paths and some folders. The sorted report lines must
# equal one local run's, each line whole, each diagnostic arriving once,
# the status 0; the same again with a third host that is down. Both
# servers end by their process id; the machine's ssh setup is left as it
# was. Needs root (sshd), else it is skipped (status 77).
#   sshlogin.sh PROGRAM README VERSION
set -u
export LC_ALL=C
prog=$(realpath "$1")
readme=$(realpath "$2")
version=$3
here=$(cd "$(dirname "$0")" && pwd)
sshd=/usr/sbin/sshd
if [ "$(id -u)" != 0 ]; then
  echo "skipped: sshd needs root"
  exit 77
fi
for tool in "$sshd" ssh ssh-keygen parallel perl python3; do
  command -v "$tool" >/dev/null || { echo "FAIL: no $tool"; exit 1; }
done

work=$(mktemp -d)
pids=()
made_run_sshd=
home_ssh=$(getent passwd "$(id -un)" | cut -d: -f6)/.ssh
# The machine's ssh setup by its own files: each one's name, type, mode,
# owner and group, a link's target and a file's content; not the folders'
# times or link counts, which change as other files come and go in /etc.
setup() {
  local dir
  for dir in /etc/ssh "$home_ssh"; do
    if [ -e "$dir" ]; then
      find "$dir" -printf '%p %M %u:%g %l\n' | sort
      find "$dir" -type f -exec sha256sum {} + | sort
    else
      echo "$dir: none"
    fi
  done
}
setup >"$work/setup.before"
cleanup() {
  local pid
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  [ -n "$made_run_sshd" ] && rmdir /run/sshd
  rm -rf "$work"
}
trap cleanup EXIT
# An interrupt or a deadline's signal ends the servers too.
trap 'exit 1' INT TERM HUP

failures=0
fail() {
  echo "FAIL $*"
  failures=$((failures + 1))
}

# The README's commands.
mapfile -t commands < <(awk '/^<!-- test\/scripts\/sshlogin.sh runs/ { on = 1; next }
  on && /^```/ { n++; if (n == 2) exit; next }
  on && n == 1 && /^parallel / { print }' "$readme")
[ ${#commands[@]} = 2 ] || { fail "the README has not the two commands"; exit 1; }
check_hosts=${commands[0]}
scan=${commands[1]}
echo "hosts check: $check_hosts"
echo "scan:        $scan"

# Keys, ports and the two servers. sshd checks that its privilege
# separation folder is there.
ssh-keygen -q -t ed25519 -N '' -C idscan-check -f "$work/client" || exit 1
cp "$work/client.pub" "$work/authorized_keys"
# The servers' logins get a home of their own, where no login script of
# this machine's runs, and find idscan on their PATH.
mkdir "$work/bin" "$work/home"
ln -s "$prog" "$work/bin/idscan"
if [ ! -d /run/sshd ]; then
  mkdir -m 755 /run/sshd && made_run_sshd=1
fi
read -r port1 port2 down < <(python3 -c '
import socket
s = [socket.socket() for _ in range(3)]
for x in s:
    x.bind(("127.0.0.1", 0))
print(*(x.getsockname()[1] for x in s))')
: >"$work/known_hosts"
for port in "$port1" "$port2"; do
  ssh-keygen -q -t ed25519 -N '' -f "$work/host$port" || exit 1
  cat >"$work/sshd$port.conf" <<EOF
ListenAddress 127.0.0.1
Port $port
HostKey $work/host$port
AuthorizedKeysFile $work/authorized_keys
PermitRootLogin prohibit-password
PasswordAuthentication no
KbdInteractiveAuthentication no
StrictModes no
UsePAM no
PidFile none
MaxStartups 100
SetEnv PATH=$work/bin:/usr/bin:/bin HOME=$work/home
EOF
  "$sshd" -D -e -f "$work/sshd$port.conf" 2>"$work/sshd$port.log" &
  pids+=($!)
  echo "[127.0.0.1]:$port $(cut -d' ' -f1,2 "$work/host$port.pub")" >>"$work/known_hosts"
done
# The hosts lines name ssh's options: the check's key and known hosts, and
# no other ssh configuration.
login() {
  echo "ssh -F /dev/null -p $1 -i $work/client -o IdentitiesOnly=yes -o BatchMode=yes -o StrictHostKeyChecking=yes -o UserKnownHostsFile=$work/known_hosts -o GlobalKnownHostsFile=/dev/null root@127.0.0.1"
}
for port in "$port1" "$port2"; do
  for try in $(seq 600); do
    $(login "$port") true 2>/dev/null && break
    [ "$try" = 600 ] && { fail "the server on port $port takes no login"; cat "$work/sshd$port.log"; exit 1; }
    sleep 0.1
  done
done

# The tree, the list of paths and what one local run gives.
run=$work/run
mkdir "$run"
cd "$run" || exit 1
python3 "$here/hostile_tree.py" "$prog" || exit 1

# Runs the README's command on the hosts given, in the run folder.
on_hosts() {  # COMMAND PORT...
  local command=$1 port
  shift
  for port in "$@"; do login "$port"; done >hosts
  rm -f found
  bash -c "$command" >stdout 2>stderr
  echo $? >status
}

on_hosts "$check_hosts" "$port1" "$port2"
for port in "$port1" "$port2"; do
  grep -qxF "$(login "$port")$(printf '\t\tidscan %s' "$version")" stdout ||
    fail "hosts check: no line of the host on port $port"
done
[ "$(wc -l <stdout)" = 2 ] || fail "hosts check: not one line per host"
[ "$(cat status)" = 0 ] || fail "hosts check: status $(cat status)"

for hosts in "two hosts:$port1 $port2" "a host down:$port1 $down $port2"; do
  on_hosts "$scan" ${hosts#*:}
  python3 - "${hosts%%:*}" "$down" <<'PY' || failures=$((failures + 1))
import re, sys
what, down = sys.argv[1], sys.argv[2]
found = open("found", "rb").read()
want = open("local.out", "rb").read()
wrong = []
if found and not found.endswith(b"\n"):
    wrong.append("the report does not end at a line end")
lines, want_lines = found.split(b"\n")[:-1], want.split(b"\n")[:-1]
torn = [l for l in lines if not l.startswith(b"\t")]
if torn:
    wrong.append("%d lines torn, such as %r" % (len(torn), torn[0][:60]))
if sorted(lines) != sorted(want_lines):
    s, w = set(lines), set(want_lines)
    wrong.append("report lines: %d, one local run %d; %d missing, %d not in the local run"
                 % (len(lines), len(want_lines), len(w - s), len(s - w)))
err = open("stderr", "rb").read()
# Each diagnostic once; the longest first, since a path may hold a line
# feed and so a shorter diagnostic's bytes.
diagnostics = open("local.err", "rb").read().split(b"\0")[:-1]
missing = twice = 0
for d in sorted(diagnostics, key=len, reverse=True):
    n = len(re.findall(rb"(?:^|(?<=\n))" + re.escape(d), err))
    missing += n == 0
    twice += n > 1
    err = re.sub(rb"(?:^|(?<=\n))" + re.escape(d), b"", err)
if missing or twice:
    wrong.append("of %d diagnostics, %d missing, %d more than once" % (len(diagnostics), missing, twice))
# What else may come: word that the host that is down refused.
rest = [l for l in err.split(b"\n")
        if l and b"port %s:" % down.encode() not in l and b" -p %s " % down.encode() not in l]
if rest:
    wrong.append("%d other lines on standard error, such as %r" % (len(rest), rest[0][:100]))
status = open("status").read().strip()
if status != "0":
    wrong.append("status " + status)
for w in wrong:
    print("FAIL %s: %s" % (what, w))
if not wrong:
    print("ok   %s: %d lines, %d diagnostics" % (what, len(lines), len(diagnostics)))
sys.exit(1 if wrong else 0)
PY
done

cd / || exit 1
for pid in "${pids[@]}"; do
  kill "$pid" && wait "$pid"
done
pids=()
setup >"$work/setup.after"
cmp -s "$work/setup.before" "$work/setup.after" ||
  fail "the machine's ssh setup changed: $(diff "$work/setup.before" "$work/setup.after")"
[ $failures = 0 ]
