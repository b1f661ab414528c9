#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The README's scale-out recipes ("Cleaning a survey"), run for real as they
# stand there: with GNU parallel on this machine (-S : for the node list) and
# as a Slurm job array on a one-node Slurm cluster of the test's own.
#
#   scale_out_test.sh SONDREL-CLEAN
#
# In a temporary folder it writes a survey of twelve lines, two of one base
# name in different folders, and for each recipe checks that:
#   - with the clashing pair in the list the script stops at the name check
#     (status 1, both named, nothing written, no shard, no job);
#   - with one of the pair renamed it cleans every line, in several shards,
#     into outputs byte-identical to one `sondrel-clean -j 1` run of the whole
#     list, and the merged report is byte-identical to that run's report;
#   - run again as it is, every line is skipped (status 0), the outputs are
#     left as they were (same inodes and times) and the report is the same.
#
# The Slurm cluster touches no system configuration: its slurm.conf, munge
# key, sockets, state, spool, logs and PID files are all in the temporary
# folder, the daemons (a private munged, slurmctld, slurmd) listen on ports
# found free, and every process the test started is stopped at the end,
# whatever happens. The recipes' blocks are taken from README.md; the test
# only puts 5 lines in a shard instead of 20 (so that twelve lines make three
# shards) and -S : in place of the node list.
#
# Exits 77 (skipped) when not run as root: the daemons run as root
# (SlurmUser=root, SlurmdUser=root) to run jobs as the submitting user.
set -euo pipefail
export PATH="$PATH:/usr/sbin:/sbin"
export LC_ALL=C

[ $# -eq 1 ] || { echo "usage: scale_out_test.sh SONDREL-CLEAN" >&2; exit 2; }
cleaner=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
readme=$here/../../README.md

if [ "$(id -u)" -ne 0 ]; then
  echo "SKIPPED: the Slurm daemons of this test run as root (SlurmUser=root, SlurmdUser=root); run it as root"
  exit 77
fi
for tool in munged mungekey munge unmunge slurmctld slurmd sbatch sinfo squeue scancel parallel split timeout; do
  command -v "$tool" > /dev/null || { echo "FAIL: $tool is missing (scripts/install-deps.sh installs it)"; exit 1; }
done
[ -x "$cleaner" ] || { echo "FAIL: $cleaner is not a program"; exit 1; }

work=$(mktemp -d /tmp/sondrel-scale-out.XXXXXX)
# Every process the test starts (daemons, recipes, the jobs of the recipes)
# carries this mark in its environment, so that the ones left at the end,
# and only they, are found and stopped.
mark="SONDREL_SCALE_OUT=$work"
conf=$work/cluster/slurm.conf
failed=0
checks=0

say() { printf '%s\n' "$*"; }
fail() {
  say "FAIL: $*"
  failed=$((failed + 1))
}
ok() {
  checks=$((checks + 1))
  say "ok   $*"
}

marked_processes() {
  local environ pid
  for environ in /proc/[0-9]*/environ; do
    pid=${environ#/proc/}
    pid=${pid%/environ}
    [ "$pid" != "$$" ] || continue
    if { tr '\0' '\n' < "$environ"; } 2> /dev/null | grep -qxF "$mark"; then
      echo "$pid"
    fi
  done
}

stop_everything() {
  local status=$? pids
  trap - EXIT INT TERM HUP
  # Whatever fails here (a closed standard output too), the rest is done.
  set +e
  trap '' PIPE
  # Jobs first, while the controller can still cancel them.
  if [ -f "$work/cluster/slurmctld.pid" ]; then
    SLURM_CONF=$conf timeout 20 scancel --quiet --full --user=root 2> /dev/null || true
    for _ in $(seq 100); do
      [ -z "$(SLURM_CONF=$conf timeout 5 squeue -h 2> /dev/null)" ] && break
      sleep 0.2
    done
  fi
  # Then slurmd, slurmctld and munged, gently, and whatever else the test
  # started; after 10 s, for good.
  for signal in TERM KILL; do
    pids=$(marked_processes)
    [ -n "$pids" ] || break
    # shellcheck disable=SC2086
    kill -s "$signal" $pids 2> /dev/null || true
    for _ in $(seq 100); do
      [ -n "$(marked_processes)" ] || break
      sleep 0.1
    done
  done
  wait 2> /dev/null || true
  if [ -n "$(marked_processes)" ]; then
    say "FAIL: processes of the test are still running: $(marked_processes | tr '\n' ' ')"
    status=1
  fi
  if [ "$status" -ne 0 ] && [ "$status" -ne 77 ]; then
    for log in "$work"/munge/munged.log "$work"/cluster/slurmctld.log "$work"/cluster/slurmd.log; do
      [ -f "$log" ] && { say "--- $log (end)"; tail -n 30 "$log"; }
    done
  fi
  rm -rf "$work"
  exit "$status"
}
trap stop_everything EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# ---------------------------------------------------------------- the recipes

# The indented block after "<!-- scale-out recipe: NAME -->" in README.md.
recipe() {
  awk -v marker="<!-- scale-out recipe: $1 -->" '
    $0 == marker { found = 1; next }
    !found { next }
    /^    / { inside = 1; printf "%s%s\n", blank, substr($0, 5); blank = ""; next }
    /^$/ { if (inside) blank = blank "\n"; next }
    { exit }
  ' "$readme"
}
mkdir -p "$work/recipes"
for name in shards parallel slurm clean-shard.sh report; do
  recipe "$name" > "$work/recipes/$name"
  [ -s "$work/recipes/$name" ] || { say "FAIL: README.md has no scale-out recipe block \"$name\""; exit 1; }
done
# One substitution each, checked: 5 lines a shard, this machine for the nodes.
substitute() { # FILE FROM TO
  grep -qF -- "$2" "$1" || { say "FAIL: the README's recipe $(basename "$1") has no \"$2\" to replace"; exit 1; }
  sed -i "s/$(printf '%s' "$2" | sed 's/[.[\*^$/]/\\&/g')/$3/" "$1"
}
substitute "$work/recipes/shards" "-l 20 " "-l 5 "
substitute "$work/recipes/parallel" "-S node1,node2,node3 " "-S : "
cat "$work/recipes/shards" "$work/recipes/parallel" "$work/recipes/report" > "$work/recipes/parallel-run.sh"
cat "$work/recipes/shards" "$work/recipes/slurm" "$work/recipes/report" > "$work/recipes/slurm-run.sh"

# ----------------------------------------------------------------- the survey

cd "$work"
/usr/bin/python3 "$here/make_survey.py" survey > lines-clash.txt
[ "$(wc -l < lines-clash.txt)" -eq 12 ] || { say "FAIL: the survey has not twelve lines"; exit 1; }
# The pair: survey/north/line03.sgy (in shard 000) and survey/south/line03.sgy
# (in shard 001). Once the clash is shown, the second is renamed and takes an
# output name of its own.
sed 's|/south/line03\.sgy$|/south/line03s.sgy|' lines-clash.txt > lines.txt
ref=$work/one-machine

# ------------------------------------------------------------------- checks

# A recipe script run in a fresh folder beside the survey, with the cleaner
# under test first on PATH (and so on the jobs' PATH).
run_recipe() { # FOLDER SCRIPT LIST
  mkdir -p "$1"
  cp "$work/recipes/$2" "$work/recipes/clean-shard.sh" "$1/"
  cp "$3" "$1/lines.txt"
  (cd "$1" && env "$mark" HOME="$work" PATH="$(dirname "$cleaner"):$PATH" SLURM_CONF="$conf" \
     timeout 120 bash "$2" > stdout 2> stderr)
}

stops_at_the_name_check() { # LABEL SCRIPT
  local folder=$work/run-$1-clash status=0
  run_recipe "$folder" "$2" "$work/lines-clash.txt" || status=$?
  if [ "$status" -ne 1 ]; then
    fail "$1: with the clashing pair the recipe exits $status, not 1"; cat "$folder/stderr"; return 0
  fi
  if ! grep -q "south/line03.sgy.*north/line03.sgy" "$folder/stderr"; then
    fail "$1: the clash is not reported naming both lines: $(cat "$folder/stderr")"; return 0
  fi
  if [ -n "$(ls -A "$folder/cleaned")" ] || [ -e "$folder/shards" ] || [ -e "$folder/qc.csv" ] \
     || [ -s "$folder/stdout" ] || compgen -G "$folder/slurm-*.out" > /dev/null; then
    fail "$1: the recipe went past the name check: $(ls -A "$folder" "$folder/cleaned" | tr '\n' ' ')"; return 0
  fi
  ok "$1: with two lines of one base name the recipe stops at the name check, naming both"
}

same_as_one_machine() { # LABEL FOLDER
  local out
  if [ "$(ls "$2/cleaned")" != "$(ls "$ref/cleaned")" ]; then
    fail "$1: outputs $(ls "$2/cleaned" | tr '\n' ' '), one machine $(ls "$ref/cleaned" | tr '\n' ' ')"; return 1
  fi
  for out in "$ref"/cleaned/*; do
    cmp -s "$out" "$2/cleaned/$(basename "$out")" || { fail "$1: $(basename "$out") differs from one machine's"; return 1; }
  done
  cmp -s "$ref/qc.csv" "$2/qc.csv" || { fail "$1: the merged report differs from one machine's"; diff "$ref/qc.csv" "$2/qc.csv" | head; return 1; }
}

# Each line of FILE is a summary line of KIND (cleaned or skipped), one per
# line of the survey.
summary_lines_are() { # LABEL KIND FILE
  local n pattern
  n=$(wc -l < "$3")
  if [ "$2" = skipped ]; then pattern=': skipped, its output cleaned/[^ ]*_cln\.sgy is complete$'
  else pattern=': [0-9]+ traces read, median peak [^,]+, [0-9]+ zeroed -> cleaned/[^ ]*_cln\.sgy$'; fi
  if [ "$n" -ne 12 ] || [ "$(grep -cE "$pattern" "$3")" -ne 12 ]; then
    fail "$1: not twelve lines saying $2:"; cat "$3"; return 1
  fi
}

scale_out() { # LABEL SCRIPT
  local label=$1 folder=$work/run-$1 before
  rm -rf "$folder"
  run_recipe "$folder" "$2" "$work/lines.txt" || { fail "$label: the recipe exits $?"; cat "$folder/stderr"; return 0; }
  [ "$(ls "$folder"/shards/[0-9][0-9][0-9] | wc -l)" -eq 3 ] || { fail "$label: not three shards"; return 0; }
  if [ "$label" = slurm ]; then
    grep -qE '^Submitted batch job [0-9]+$' "$folder/stdout" || { fail "slurm: no job submitted: $(cat "$folder/stdout")"; return 0; }
    [ "$(ls "$folder"/slurm-*_[0-2].out | wc -l)" -eq 3 ] || { fail "slurm: not three array tasks: $(ls "$folder")"; return 0; }
    cat "$folder"/slurm-*.out > "$folder/tasks.out"
    mkdir "$folder/first" && mv "$folder"/slurm-*.out "$folder/first/"
    summary_lines_are "$label" cleaned "$folder/tasks.out" || return 0
  else
    summary_lines_are "$label" cleaned "$folder/stdout" || return 0
  fi
  same_as_one_machine "$label" "$folder" || return 0
  ok "$label: twelve lines in three shards, outputs and merged report byte-identical to one machine's"

  before=$(stat -c '%n %i %s %Y' "$folder"/cleaned/*)
  (cd "$folder" && rm -f stdout stderr qc.csv)
  run_recipe "$folder" "$2" "$work/lines.txt" || { fail "$label: run again, the recipe exits $?"; cat "$folder/stderr"; return 0; }
  if [ "$label" = slurm ]; then
    cat "$folder"/slurm-*.out > "$folder/tasks.out"
    summary_lines_are "$label" skipped "$folder/tasks.out" || return 0
  else
    summary_lines_are "$label" skipped "$folder/stdout" || return 0
  fi
  [ "$(stat -c '%n %i %s %Y' "$folder"/cleaned/*)" = "$before" ] || { fail "$label: run again, outputs were rewritten"; return 0; }
  same_as_one_machine "$label" "$folder" || return 0
  ok "$label: run again, every line skipped, outputs untouched, the same merged report"
}

# ----------------------------------------------- a one-node Slurm cluster

mkdir -p "$work/munge" "$work/cluster/state" "$work/cluster/spool"
# munged wants its socket's folders open to all (to connect) and writable by
# no one else; its key readable by itself alone.
chmod 755 "$work" "$work/munge"
mungekey --create --keyfile="$work/munge/munge.key" --bits=1024
chmod 600 "$work/munge/munge.key"
socket=$work/munge/munge.socket
env "$mark" munged --foreground --socket="$socket" --key-file="$work/munge/munge.key" \
  --pid-file="$work/munge/munged.pid" --log-file="$work/munge/munged.log" \
  --seed-file="$work/munge/munged.seed" > "$work/munge/munged.out" 2>&1 &
for try in $(seq 100); do
  munge -n -S "$socket" 2> /dev/null | unmunge -S "$socket" > /dev/null 2>&1 && break
  [ "$try" -lt 100 ] || { say "FAIL: munged does not answer on $socket"; exit 1; }
  sleep 0.1
done

# Two TCP ports that nothing listens on.
read -r ctld_port slurmd_port < <(/usr/bin/python3 -c '
import socket
ss = [socket.socket() for _ in range(2)]
for s in ss:
    s.bind(("127.0.0.1", 0))
print(*(s.getsockname()[1] for s in ss))')
node=$(slurmd -C | head -n 1 | sed 's/^NodeName=[^ ]*/NodeName=localhost/')
cat > "$conf" << EOF
ClusterName=sondrel-scale-out
SlurmctldHost=localhost
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$socket
StateSaveLocation=$work/cluster/state
SlurmdSpoolDir=$work/cluster/spool
SlurmctldPidFile=$work/cluster/slurmctld.pid
SlurmdPidFile=$work/cluster/slurmd.pid
SlurmctldLogFile=$work/cluster/slurmctld.log
SlurmdLogFile=$work/cluster/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
SchedulerType=sched/backfill
JobCompType=jobcomp/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
MpiDefault=none
ReturnToService=2
$node State=UNKNOWN
PartitionName=debug Nodes=localhost Default=YES MaxTime=INFINITE State=UP
EOF
env "$mark" SLURM_CONF="$conf" slurmctld -D -f "$conf" > "$work/cluster/slurmctld.out" 2>&1 &
slurmctld_pid=$!
env "$mark" SLURM_CONF="$conf" slurmd -D -N localhost -f "$conf" > "$work/cluster/slurmd.out" 2>&1 &
slurmd_pid=$!
deadline=$((SECONDS + 60))
until [ "$(SLURM_CONF=$conf timeout 5 sinfo -h -N -o '%N %t' 2> /dev/null)" = "localhost idle" ]; do
  kill -0 "$slurmctld_pid" 2> /dev/null || { say "FAIL: slurmctld stopped"; exit 1; }
  kill -0 "$slurmd_pid" 2> /dev/null || { say "FAIL: slurmd stopped"; exit 1; }
  [ "$SECONDS" -lt "$deadline" ] || { say "FAIL: the Slurm node is not idle after 60 s"; exit 1; }
  sleep 0.2
done
ok "slurm: a one-node cluster on localhost (ports $ctld_port and $slurmd_port) is up and idle"

# ------------------------------------------------------------------ the runs

stops_at_the_name_check parallel parallel-run.sh
stops_at_the_name_check slurm slurm-run.sh
[ -z "$(SLURM_CONF=$conf squeue -h)" ] || fail "slurm: a job is queued after the name check stopped the recipe"

mv survey/south/line03.sgy survey/south/line03s.sgy
mkdir -p "$ref/cleaned"
(cd "$ref" && "$cleaner" -j 1 --files-from ../lines.txt -o cleaned --report qc.csv > stdout)
[ "$(ls "$ref/cleaned" | wc -l)" -eq 12 ] || { say "FAIL: the one-machine run did not write twelve outputs"; exit 1; }
[ "$(wc -l < "$ref/qc.csv")" -gt 12 ] || { say "FAIL: the one-machine report has too few zeroed traces"; exit 1; }

scale_out parallel parallel-run.sh
scale_out slurm slurm-run.sh

say "scale-out: $checks passed, $failed failed"
[ "$failed" -eq 0 ]
