#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A survey cleaned on many machines as the README says: with GNU parallel and
# --shard on this machine (-S : for the node list), and with the shipped
# sondrel-submit on Slurm clusters of the test's own, of one node and of two
# (a second slurmd on this host, with its own port, spool and PID file).
#
#   scale_out_test.sh SONDREL-CLEAN
#
# sondrel-submit, sondrel-shard-job and sondrel-merge are taken from beside
# SONDREL-CLEAN (the build's bin/, where the submit command finds them).
# In a temporary folder it writes a survey of twelve lines, two of one base
# name in different folders, and checks that:
#   - with the clashing pair in the list each recipe stops at the name check
#     (status 1, both named, nothing written, no job);
#   - with one of the pair renamed it cleans every line, in several shards,
#     into outputs byte-identical to one `sondrel-clean -j 1` run of the whole
#     list, and the merged report is byte-identical to that run's report;
#     run again as it was, every line is skipped and no output is touched
#     (same inodes and times);
#   - on two nodes, a shard that fails on a bad input, a task cancelled while
#     it runs and a task whose node is set down: the summary names each and
#     the merge job fails; submitted again, the rest is cleaned, nothing done
#     is done again, and outputs and report are those of one run;
#   - submitted after a factor change, after an input was changed in place,
#     with a same-name line from elsewhere, and over outputs of --no-sync,
#     the lines concerned are cleaned again, each with a note that says why;
#   - a task requeued while it runs appends its second attempt to its log,
#     with the restart count, and does its lines;
#   - the merge job removes a killed run's hidden temporary whose lock it can
#     take, and keeps one that a live run holds.
#
# The clusters touch no system configuration: slurm.conf, munge key,
# sockets, state, spools, logs and PID files are all in the temporary folder,
# the daemons (a private munged, slurmctld, two slurmd) listen on ports found
# free, and every process the test started is stopped at the end, whatever
# happens. Runs as root: the daemons run as root (SlurmUser=root,
# SlurmdUser=root) to run jobs as the submitting user; otherwise, or when a
# daemon cannot start here, it says why and exits 77 (skipped).
set -euo pipefail
export PATH="$PATH:/usr/sbin:/sbin"
export LC_ALL=C

[ $# -eq 1 ] || { echo "usage: scale_out_test.sh SONDREL-CLEAN" >&2; exit 2; }
cleaner=$(realpath "$1")
bin=$(dirname "$cleaner")
here=$(cd "$(dirname "$0")" && pwd)
readme=$here/../../README.md

if [ "$(id -u)" -ne 0 ]; then
  echo "SKIPPED: the Slurm daemons of this test run as root (SlurmUser=root, SlurmdUser=root); run it as root"
  exit 77
fi
for tool in munged mungekey munge unmunge slurmctld slurmd sbatch scontrol sinfo squeue scancel parallel flock timeout; do
  command -v "$tool" > /dev/null || { echo "FAIL: $tool is missing (scripts/install-deps.sh installs it)"; exit 1; }
done
for program in "$cleaner" "$bin/sondrel-submit" "$bin/sondrel-shard-job" "$bin/sondrel-merge"; do
  [ -x "$program" ] || { echo "FAIL: $program is not a program"; exit 1; }
done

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
    for log in "$work"/munge/munged.log "$work"/cluster/slurmctld.log "$work"/cluster/slurmd-*.log; do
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
for name in parallel slurm; do
  recipe "$name" > "$work/recipes/$name"
  [ -s "$work/recipes/$name" ] || { say "FAIL: README.md has no scale-out recipe block \"$name\""; exit 1; }
done
# One substitution each, checked: this machine for the nodes, 3 shards.
substitute() { # FILE FROM TO
  grep -qF -- "$2" "$1" || { say "FAIL: the README's recipe $(basename "$1") has no \"$2\" to replace"; exit 1; }
  sed -i "s/$(printf '%s' "$2" | sed 's/[.[\*^$/]/\\&/g')/$3/" "$1"
}
substitute "$work/recipes/parallel" "-S node1,node2,node3 " "-S : "
substitute "$work/recipes/parallel" "n=24" "n=3"
[ "$(wc -l < "$work/recipes/slurm")" -eq 1 ] || { say "FAIL: the README's Slurm recipe is not one command"; exit 1; }

# ----------------------------------------------------------------- the survey

cd "$work"
/usr/bin/python3 "$here/make_survey.py" survey > lines-clash.txt
[ "$(wc -l < lines-clash.txt)" -eq 12 ] || { say "FAIL: the survey has not twelve lines"; exit 1; }
# The pair: survey/north/line03.sgy and survey/south/line03.sgy. Once the
# clash is shown, the second is renamed and takes an output name of its own.
sed 's|/south/line03\.sgy$|/south/line03s.sgy|' lines-clash.txt > lines.txt
ref=$work/one-machine

# ------------------------------------------------------------------- checks

# Everything the test runs as a user: the cleaner under test and the shipped
# commands first on PATH (and so on the jobs' PATH).
as_user() {
  env "$mark" HOME="$work" PATH="$bin:$PATH" SLURM_CONF="$conf" "$@"
}

# A README block run in FOLDER with LIST as its lines.txt; words after the
# submit command's name (the test's partition, shard count, options).
run_recipe() { # FOLDER RECIPE LIST [SUBMIT OPTION]...
  local folder=$1 name=$2 list=$3
  shift 3
  mkdir -p "$folder"
  cp "$list" "$folder/lines.txt"
  if [ "$name" = slurm ]; then
    sed "s|^sondrel-submit |sondrel-submit $* |" "$work/recipes/slurm" > "$folder/recipe.sh"
  else
    cp "$work/recipes/$name" "$folder/recipe.sh"
  fi
  (cd "$folder" && as_user timeout 120 bash recipe.sh > stdout 2> stderr)
}

# The jobs of the last submission in FOLDER, from what sondrel-submit said.
array_of() { sed -n 's/^Submitted job array \([0-9]*\) .*/\1/p' "$1/stdout"; }
merge_of() { sed -n 's/^Submitted job array .* and merge job \([0-9]*\)$/\1/p' "$1/stdout"; }

# Waits until job JOB (and every task of it) has left the queue.
wait_gone() { # JOB SECONDS
  local deadline=$((SECONDS + $2))
  while [ -n "$(SLURM_CONF=$conf squeue -h -j "$1" 2> /dev/null)" ]; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.3
  done
}
job_field() { # JOB FIELD
  SLURM_CONF=$conf scontrol -o show job "$1" | tr ' ' '\n' | sed -n "s/^$2=//p" | head -n 1
}

# Submits and waits for the merge job; status 0 when it exited with 0, 1
# when with another status, 2 when the submission itself went wrong.
submit_and_wait() { # FOLDER LIST [SUBMIT OPTION]...
  local folder=$1 list=$2 merge
  shift 2
  rm -f "$folder/sondrel-run/summary.txt"
  run_recipe "$folder" slurm "$list" "$@" || { fail "sondrel-submit exits $?: $(cat "$folder/stderr")"; return 2; }
  merge=$(merge_of "$folder")
  [ -n "$merge" ] || { fail "sondrel-submit said no merge job: $(cat "$folder/stdout")"; return 2; }
  wait_gone "$merge" 150 || { fail "the merge job $merge has not ended after 150 s"; return 2; }
  [ -s "$folder/sondrel-run/summary.txt" ] || { fail "no summary after merge job $merge"; return 2; }
  [ "$(job_field "$merge" ExitCode)" = "0:0" ] || return 1
}

stops_at_the_name_check() { # LABEL RECIPE [SUBMIT OPTION]...
  local label=$1 name=$2 folder=$work/run-$1-clash status=0
  shift 2
  run_recipe "$folder" "$name" "$work/lines-clash.txt" "$@" || status=$?
  if [ "$status" -ne 1 ]; then
    fail "$label: with the clashing pair the recipe exits $status, not 1"; cat "$folder/stderr"; return 0
  fi
  if ! grep -q "south/line03.sgy.*north/line03.sgy" "$folder/stderr"; then
    fail "$label: the clash is not reported naming both lines: $(cat "$folder/stderr")"; return 0
  fi
  if [ -n "$(ls -A "$folder/cleaned" 2> /dev/null)" ] || compgen -G "$folder/qc*.csv" > /dev/null \
     || [ -s "$folder/stdout" ] || [ -n "$(SLURM_CONF=$conf squeue -h)" ]; then
    fail "$label: the recipe went past the name check: $(ls -A "$folder" | tr '\n' ' ')"; return 0
  fi
  ok "$label: with two lines of one base name the recipe stops at the name check, naming both"
}

same_as_one_machine() { # LABEL FOLDER REPORT
  local out
  if [ "$(ls "$2/cleaned")" != "$(ls "$ref/cleaned")" ]; then
    fail "$1: outputs $(ls "$2/cleaned" | tr '\n' ' '), one machine $(ls "$ref/cleaned" | tr '\n' ' ')"; return 1
  fi
  for out in "$ref"/cleaned/*; do
    cmp -s "$out" "$2/cleaned/$(basename "$out")" || { fail "$1: $(basename "$out") differs from one machine's"; return 1; }
  done
  cmp -s "$ref/qc.csv" "$3" || { fail "$1: the merged report differs from one machine's"; diff "$ref/qc.csv" "$3" | head; return 1; }
}

stamps() { stat -c '%n %i %s %y' "$1"/cleaned/*_cln.sgy; }

# "C F S" of a summary's "In all: C cleaned, F failed, S skipped, ...".
in_all() { sed -n 's/^In all: \([0-9]*\) cleaned, \([0-9]*\) failed, \([0-9]*\) skipped, .*/\1 \2 \3/p' "$1"; }

# ----------------------------------------------- Slurm clusters on this host

mkdir -p "$work/munge" "$work/cluster/state" "$work/cluster/spool-n1" "$work/cluster/spool-n2"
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
  if [ "$try" -eq 100 ]; then
    say "SKIPPED: munged cannot run on this machine: $(tail -n 3 "$work/munge/munged.out" "$work/munge/munged.log" 2> /dev/null)"
    exit 77
  fi
  sleep 0.1
done

# Three TCP ports that nothing listens on.
read -r ctld_port n1_port n2_port < <(/usr/bin/python3 -c '
import socket
ss = [socket.socket() for _ in range(3)]
for s in ss:
    s.bind(("127.0.0.1", 0))
print(*(s.getsockname()[1] for s in ss))')
# Two nodes of this host's size on localhost, each slurmd with its own port,
# spool, log and PID file (%n: the node's name). Partition "one" is a
# one-node cluster, "two" both nodes.
hardware=$(slurmd -C | head -n 1 | sed 's/^NodeName=[^ ]* //; s/ UpTime=.*//')
cat > "$conf" << CONF
ClusterName=sondrel-scale-out
SlurmctldHost=localhost
SlurmctldPort=$ctld_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
# cred_expire is also how long a requeued task waits before it starts again
# (120 s unless set).
AuthInfo=socket=$socket,cred_expire=10
StateSaveLocation=$work/cluster/state
SlurmdSpoolDir=$work/cluster/spool-%n
SlurmctldPidFile=$work/cluster/slurmctld.pid
SlurmdPidFile=$work/cluster/slurmd-%n.pid
SlurmctldLogFile=$work/cluster/slurmctld.log
SlurmdLogFile=$work/cluster/slurmd-%n.log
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
MinJobAge=900
NodeName=n1 NodeHostname=localhost NodeAddr=127.0.0.1 Port=$n1_port $hardware State=UNKNOWN
NodeName=n2 NodeHostname=localhost NodeAddr=127.0.0.1 Port=$n2_port $hardware State=UNKNOWN
PartitionName=one Nodes=n1 MaxTime=INFINITE State=UP
PartitionName=two Nodes=n1,n2 Default=YES MaxTime=INFINITE State=UP
CONF
env "$mark" SLURM_CONF="$conf" slurmctld -D -f "$conf" > "$work/cluster/slurmctld.out" 2>&1 &
slurmctld_pid=$!
env "$mark" SLURM_CONF="$conf" slurmd -D -N n1 -f "$conf" > "$work/cluster/slurmd-n1.out" 2>&1 &
n1_pid=$!
env "$mark" SLURM_CONF="$conf" slurmd -D -N n2 -f "$conf" > "$work/cluster/slurmd-n2.out" 2>&1 &
n2_pid=$!
deadline=$((SECONDS + 60))
until [ "$(SLURM_CONF=$conf timeout 5 sinfo -h -N -p two -o '%N %t' 2> /dev/null | sort | tr '\n' ' ')" = "n1 idle n2 idle " ]; do
  for daemon in slurmctld:$slurmctld_pid slurmd-n1:$n1_pid slurmd-n2:$n2_pid; do
    if ! kill -0 "${daemon#*:}" 2> /dev/null; then
      say "SKIPPED: ${daemon%:*} cannot run on this machine:"
      tail -n 5 "$work/cluster/${daemon%:*}.out" "$work/cluster/${daemon%:*}.log" 2> /dev/null
      exit 77
    fi
  done
  [ "$SECONDS" -lt "$deadline" ] || { say "FAIL: the Slurm nodes are not idle after 60 s"; exit 1; }
  sleep 0.2
done
ok "slurm: two nodes on localhost (slurmctld on port $ctld_port, slurmd on $n1_port and $n2_port) are up and idle"

# ------------------------------------------------------------------ the runs

stops_at_the_name_check parallel parallel
stops_at_the_name_check slurm slurm -p one -n 3

mv survey/south/line03.sgy survey/south/line03s.sgy
mkdir -p "$ref/cleaned"
(cd "$ref" && "$cleaner" -j 1 --files-from ../lines.txt -o cleaned --report qc.csv > stdout)
[ "$(ls "$ref/cleaned" | wc -l)" -eq 12 ] || { say "FAIL: the one-machine run did not write twelve outputs"; exit 1; }
[ "$(wc -l < "$ref/qc.csv")" -gt 12 ] || { say "FAIL: the one-machine report has too few zeroed traces"; exit 1; }

# GNU parallel, three shards on this machine, then again as it was.
parallel_runs() {
  local folder=$work/run-parallel before
  run_recipe "$folder" parallel "$work/lines.txt" || { fail "parallel: the recipe exits $?"; cat "$folder/stderr"; return 0; }
  [ "$(grep -cE ': [0-9]+ traces read, median peak [^,]+, [0-9]+ zeroed -> cleaned/' "$folder/stdout")" -eq 12 ] \
    || { fail "parallel: not twelve lines cleaned: $(cat "$folder/stdout")"; return 0; }
  same_as_one_machine parallel "$folder" "$folder/qc.csv" || return 0
  ok "parallel: twelve lines in three --shard runs, outputs and joined report byte-identical to one machine's"
  before=$(stamps "$folder")
  run_recipe "$folder" parallel "$work/lines.txt" || { fail "parallel: run again, the recipe exits $?"; return 0; }
  [ "$(grep -c ': skipped, its output cleaned/.*_cln\.sgy is complete$' "$folder/stdout")" -eq 12 ] \
    || { fail "parallel: run again, not twelve lines skipped: $(cat "$folder/stdout")"; return 0; }
  [ "$(stamps "$folder")" = "$before" ] || { fail "parallel: run again, outputs were rewritten"; return 0; }
  same_as_one_machine parallel "$folder" "$folder/qc.csv" || return 0
  ok "parallel: run again, every line skipped, outputs untouched, the same report"
}
parallel_runs

# sondrel-submit on the one-node cluster, then again as it was.
one_node_runs() {
  local folder=$work/run-slurm before array summary=$work/run-slurm/sondrel-run/summary.txt k
  submit_and_wait "$folder" "$work/lines.txt" -p one -n 3 \
    || { fail "slurm: the merge job failed: $(cat "$summary" 2> /dev/null)"; return 0; }
  grep -qE '^Submitted job array [0-9]+ \(3 shards of 12 lines\) and merge job [0-9]+$' "$folder/stdout" \
    || { fail "slurm: sondrel-submit said: $(cat "$folder/stdout")"; return 0; }
  array=$(array_of "$folder")
  [ "$(in_all "$summary")" = "12 0 0" ] || { fail "slurm: the summary does not say twelve cleaned:"; cat "$summary"; return 0; }
  for k in 1 2 3; do
    grep -q "^sondrel-shard-job: shard $k/3 of job $array, restart count 0, on n1, " \
      "$folder/sondrel-run/logs/${array}_$k.out" 2> /dev/null \
      || { fail "slurm: no log ${array}_$k.out of shard $k/3 on n1: $(ls "$folder/sondrel-run/logs")"; return 0; }
  done
  same_as_one_machine slurm "$folder" "$folder/sondrel-run/qc.csv" || return 0
  ok "slurm: one command, twelve lines in three array tasks on one node, outputs and merged report byte-identical to one machine's"
  before=$(stamps "$folder")
  submit_and_wait "$folder" "$work/lines.txt" -p one -n 3 || { fail "slurm: submitted again, the merge job failed"; return 0; }
  [ "$(in_all "$summary")" = "0 0 12" ] || { fail "slurm: submitted again, not twelve skipped:"; cat "$summary"; return 0; }
  [ "$(stamps "$folder")" = "$before" ] || { fail "slurm: submitted again, outputs were rewritten"; return 0; }
  same_as_one_machine slurm "$folder" "$folder/sondrel-run/qc.csv" || return 0
  ok "slurm: submitted again, every line skipped, outputs untouched, the same merged report"
}
one_node_runs

# On two nodes: a shard that fails on a bad input, a task cancelled while it
# runs, a task whose node is set down; then the same command again.
faults_then_resubmission() {
  local folder=$work/run-faults hold=$work/hold shim=$work/shim/sondrel-clean array merge node k before summary
  summary=$folder/sondrel-run/summary.txt
  # The bad input is line 2, in shard 1 of 4 (lines 1-4, 5-7, 8-10, 11-13).
  mkdir -p survey/bad "$hold" "$work/shim"
  echo "not SEG-Y at all" > survey/bad/line99.sgy
  sed "1a $work/survey/bad/line99.sgy" lines.txt > lines-bad.txt
  # The cleaner under test, but held before it starts while HOLD/K exists
  # (K of --shard=K/N), so that a task is running when it is cancelled or
  # its node goes down.
  cat > "$shim" << SHIM
#!/bin/bash
for a in "\$@"; do case \$a in --shard=*) k=\${a#--shard=}; k=\${k%/*} ;; esac; done
if [ -n "\${k:-}" ] && [ -e "$hold/\$k" ]; then
  touch "$hold/\$k.running"
  while [ -e "$hold/\$k" ]; do sleep 0.2; done
fi
exec "$cleaner" "\$@"
SHIM
  chmod +x "$shim"
  touch "$hold/2" "$hold/3"
  (export SONDREL_CLEAN=$shim && run_recipe "$folder" slurm "$work/lines-bad.txt" -p two -n 4 -c 1 --sbatch=--no-requeue) \
    || { fail "faults: sondrel-submit exits $?: $(cat "$folder/stderr")"; return 0; }
  array=$(array_of "$folder")
  merge=$(merge_of "$folder")
  local deadline=$((SECONDS + 90))
  until [ -e "$hold/2.running" ] && [ -e "$hold/3.running" ] \
        && [ -e "$folder/sondrel-run/results/$array/1.result" ] && [ -e "$folder/sondrel-run/results/$array/4.result" ]; do
    [ "$SECONDS" -lt "$deadline" ] || { fail "faults: the tasks did not all start in 90 s: $(SLURM_CONF=$conf squeue)"; return 0; }
    sleep 0.2
  done
  SLURM_CONF=$conf scancel "${array}_2"
  wait_gone "${array}_2" 30 || { fail "faults: task 2 still there 30 s after scancel"; return 0; }
  node=$(SLURM_CONF=$conf squeue -h -j "${array}_3" -o %N)
  [ -n "$node" ] || { fail "faults: task 3 runs on no node"; return 0; }
  SLURM_CONF=$conf scontrol update NodeName="$node" State=DOWN Reason="sondrel scale-out test"
  wait_gone "$merge" 120 || { fail "faults: the merge job has not ended after 120 s"; return 0; }
  # Back in service (ReturnToService=2 may have brought it back already).
  SLURM_CONF=$conf scontrol update NodeName="$node" State=RESUME 2> /dev/null || true
  rm -f "$hold"/*
  [ -s "$summary" ] || { fail "faults: no summary"; return 0; }
  local status
  status=$(job_field "$merge" ExitCode)
  [ "$status" = "1:0" ] || { fail "faults: the merge job exited $status, not 1"; cat "$summary"; return 0; }
  local want
  for want in "shard 1/4 (lines 1-4): 3 cleaned, 1 failed, 0 skipped, " \
              "  $work/survey/bad/line99.sgy: not a SEG-Y file" \
              "shard 2/4 (lines 5-7): left no result: cancelled" \
              "shard 3/4 (lines 8-10): left no result: lost with its node $node (NODE_FAIL)" \
              "shard 4/4 (lines 11-13): 3 cleaned, 0 failed, 0 skipped, " \
              "Shards that left no result (2, 6 lines not done): 2, 3; " \
              "In all: 6 cleaned, 1 failed, 0 skipped, " "Status: FAILED"; do
    grep -qF -- "$want" "$summary" || { fail "faults: the summary does not say \"$want\":"; cat "$summary"; return 0; }
  done
  ok "faults: a bad input, a cancelled task, a task whose node went down: the summary names each, the merge job fails"

  before=$(stamps "$folder")
  status=0
  submit_and_wait "$folder" "$work/lines-bad.txt" -p two -n 4 -c 1 --sbatch=--no-requeue || status=$?
  [ "$status" -eq 1 ] || { fail "faults: submitted again, the merge job status is not 1 (the bad input)"; cat "$summary"; return 0; }
  [ "$(in_all "$summary")" = "6 1 6" ] || { fail "faults: submitted again, not 6 cleaned, 1 failed, 6 skipped:"; cat "$summary"; return 0; }
  grep -q "left no result" "$summary" && { fail "faults: submitted again, a shard left no result:"; cat "$summary"; return 0; }
  # What was done before is as it was: no output written twice.
  while read -r line; do
    grep -qxF -- "$line" <(stamps "$folder") || { fail "faults: submitted again, an output done before was rewritten: $line"; return 0; }
  done <<< "$before"
  same_as_one_machine faults "$folder" "$folder/sondrel-run/qc.csv" || return 0
  ok "faults: submitted again, the six lines not done are cleaned, the six done are left as they were, outputs and report are one machine's"
}
faults_then_resubmission

# A task requeued while it runs: its log keeps both attempts, each with its
# restart count, and the lines it had not done are done by the second.
requeued_task() {
  local folder=$work/run-requeue hold=$work/hold shim=$work/shim/sondrel-clean array merge summary
  summary=$folder/sondrel-run/summary.txt
  touch "$hold/2"
  (export SONDREL_CLEAN=$shim && run_recipe "$folder" slurm "$work/lines.txt" -p one -n 3 -c 1) \
    || { fail "requeue: sondrel-submit exits $?: $(cat "$folder/stderr")"; return 0; }
  array=$(array_of "$folder")
  merge=$(merge_of "$folder")
  local deadline=$((SECONDS + 60))
  until [ -e "$hold/2.running" ]; do
    [ "$SECONDS" -lt "$deadline" ] || { fail "requeue: task 2 did not start in 60 s"; return 0; }
    sleep 0.2
  done
  SLURM_CONF=$conf scontrol requeue "${array}_2" || { fail "requeue: scontrol requeue ${array}_2 failed"; return 0; }
  rm -f "$hold"/*
  wait_gone "$merge" 200 || { fail "requeue: the merge job has not ended after 200 s"; return 0; }
  [ "$(job_field "$merge" ExitCode)" = "0:0" ] || { fail "requeue: the merge job failed:"; cat "$summary"; return 0; }
  local log=$folder/sondrel-run/logs/${array}_2.out
  if [ "$(grep -c "^sondrel-shard-job: shard 2/3 of job $array, restart count 0, on n1, " "$log")" -ne 1 ] \
     || [ "$(grep -c "^sondrel-shard-job: shard 2/3 of job $array, restart count 1, on n1, " "$log")" -ne 1 ]; then
    fail "requeue: the log does not keep both attempts:"; cat "$log"; return 0
  fi
  grep -q "^shard 2/3 (lines 5-8): 4 cleaned, 0 failed, 0 skipped, .* restart count 1$" "$summary" \
    || { fail "requeue: the summary does not give shard 2's restart:"; cat "$summary"; return 0; }
  same_as_one_machine requeue "$folder" "$folder/sondrel-run/qc.csv" || return 0
  ok "requeue: a task requeued while it ran keeps both attempts in its log, restart counts 0 and 1, and does its lines"
}
requeued_task

# On one node, submissions over the outputs of earlier ones: each line whose
# output this run would not have made is cleaned again, with the note that
# says why; the merge job removes what a dead run left.
cleaned_again() { # LABEL LIST "C F S" NOTE [SUBMIT OPTION]...
  local label=$1 list=$2 counts=$3 note=$4 folder=$work/run-slurm array n
  shift 4
  submit_and_wait "$folder" "$list" -p one -n 3 "$@" \
    || { fail "$label: the merge job failed:"; cat "$folder/sondrel-run/summary.txt"; return 1; }
  [ "$(in_all "$folder/sondrel-run/summary.txt")" = "$counts" ] \
    || { fail "$label: the summary does not say \"$counts\":"; cat "$folder/sondrel-run/summary.txt"; return 1; }
  array=$(array_of "$folder")
  n=$(cat "$folder/sondrel-run/logs/${array}"_*.out | grep -c "is not taken as done ($note): cleaned again$")
  [ "$n" -eq "${counts%% *}" ] || { fail "$label: $n notes, not ${counts%% *}, say \"$note\""; return 1; }
}
resumes_clean_again() {
  local folder=$work/run-slurm line
  cleaned_again "factor" "$work/lines.txt" "12 0 0" "it was made with other options" --factor=1.5 --no-sync || return 0
  ok "skip-existing: submitted with another factor, every line is cleaned again (other options)"
  cleaned_again "no-sync" "$work/lines.txt" "12 0 0" "it was not synced to the disk when it was made" --factor=1.5 \
    || return 0
  ok "skip-existing: over outputs of --no-sync, every line is cleaned again (not synced)"
  cleaned_again "factor back" "$work/lines.txt" "12 0 0" "it was made with other options" || return 0
  same_as_one_machine "factor back" "$folder" "$folder/sondrel-run/qc.csv" || return 0
  ok "skip-existing: back to the first factor, every line cleaned again into one machine's outputs and report"

  # The same bytes written over an input in place.
  line=$work/survey/north/line02.sgy
  cat "$line" > "$line.new" && cat "$line.new" > "$line" && rm "$line.new"
  touch -d "@$(($(date +%s) + 5))" "$line"
  cleaned_again "in place" "$work/lines.txt" "1 0 11" \
    "its input has changed since, or it was made from another file of that name" || return 0
  ok "skip-existing: an input changed in place is cleaned again, the others skipped"

  # Another survey's line of the same name, and what dead and live runs left.
  mkdir -p elsewhere
  cp survey/north/line04.sgy elsewhere/line04.sgy
  sed "s|/survey/north/line04\.sgy$|/elsewhere/line04.sgy|" lines.txt > lines-elsewhere.txt
  echo dead > "$folder/cleaned/.sondrel-dead01"
  touch -d "-5 min" "$folder/cleaned/.sondrel-dead01"
  echo fresh > "$folder/cleaned/.sondrel-fresh1"
  echo live > "$folder/cleaned/.sondrel-live01"
  touch -d "-5 min" "$folder/cleaned/.sondrel-live01"
  env "$mark" flock "$folder/cleaned/.sondrel-live01" sleep 600 &
  local holder=$!
  cleaned_again "elsewhere" "$work/lines-elsewhere.txt" "1 0 11" \
    "its input has changed since, or it was made from another file of that name" || { kill "$holder"; return 0; }
  kill "$holder"
  ok "skip-existing: a line of the same name from elsewhere is cleaned again, the others skipped"
  local summary=$folder/sondrel-run/summary.txt
  if [ -e "$folder/cleaned/.sondrel-dead01" ] || ! grep -qF "Removed $folder/cleaned/.sondrel-dead01: " "$summary"; then
    fail "leftovers: a dead run's temporary is not removed"; cat "$summary"; return 0
  fi
  for line in live01 fresh1; do
    if [ ! -e "$folder/cleaned/.sondrel-$line" ] || ! grep -qF "Kept $folder/cleaned/.sondrel-$line: " "$summary"; then
      fail "leftovers: .sondrel-$line is not kept and named"; cat "$summary"; return 0
    fi
  done
  ok "leftovers: the merge job removes a temporary whose lock it takes, keeps one held by a live run and one just made"
}
resumes_clean_again

say "scale-out: $checks passed, $failed failed"
[ "$failed" -eq 0 ]
