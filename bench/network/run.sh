#!/usr/bin/env bash
# The program's fetches on a slow network, against the two blocking designs
# before it, in one run: "blocking" (a handle, name lookup and connection a
# request), "cached" (the same with libcurl's DNS cache and quick exit) and
# "async" (the event loop with the host cache, as the program is). Two network
# namespaces joined by a link that holds every packet 15 ms each way
# (netem_relay over tun devices, as the kernel here has no netem), market-sim
# in one of them reached by host name through a DNS server there, the
# program's own code paths (bench_network) in the other. Prints, for 10, 50
# and 200 rows at the 5 s interval, the share of time the window does not
# respond and the pass time in round trips per row; one chart refresh of 12
# rows in round trips; a refresh with the chart host down; rejected-quote
# boxes in 15 passes of 50 rows at 1 % packet loss; one quote whose name
# lookup meets a DNS server that never answers; and rejected-quote boxes in
# monitoring at 1 % loss over many simulated minutes of name lookups (every
# cache of names holding an answer 1 s instead of 60 s).
#
#   sudo bench/network/run.sh              (BUILD_DIR, default build/release)
#   SECONDS_PER_RUN=20 SOAK_SECONDS=60 sudo bench/network/run.sh
#
# Needs root for the namespaces; without it, it says so and does nothing. One
# run at a time: while another holds the namespaces, it refuses to start.
set -euo pipefail
cd "$(dirname "$0")/../.."

if [[ $(id -u) -ne 0 ]]; then
  echo "bench/network/run.sh needs root (network namespaces); skipped."
  exit 0
fi

client=brindlow-bench-client
server=brindlow-bench-server
# The lock is held to the end of the run; the namespaces are checked as well,
# for a run killed without its clean-up.
exec 9>/run/lock/brindlow-bench-network.lock
if ! flock -n 9; then
  echo "bench/network/run.sh: another run is going on; not started." >&2
  exit 1
fi
if ip netns list | grep -qE "^($client|$server)( |\$)"; then
  echo "bench/network/run.sh: the namespaces $client and $server exist (another run," >&2
  echo "or one that was killed: ip netns del $client; ip netns del $server); not started." >&2
  exit 1
fi

build=${BUILD_DIR:-build/release}
seconds=${SECONDS_PER_RUN:-40}
soak_seconds=${SOAK_SECONDS:-60}
soak_cache=1
designs="blocking cached async"
bench=$build/bench/network/bench_network
relay=$build/bench/network/netem_relay
sim=$build/tools/market-sim/market-sim
# Built every time (nothing to do when up to date): scripts/package.sh and
# scripts/run.sh configure the same folder without the benchmarks, and a
# binary left from before would measure old code.
echo "Building bench_network, netem_relay and market-sim in $build"
if [[ -d $build ]]; then
  cmake -S . -B "$build" -DBRINDLOW_BUILD_BENCH=ON >/dev/null
else
  cmake --preset release
fi
cmake --build "$build" --target bench_network netem_relay market-sim

rtt_ms=30
relay_pid=
sim_pid=
work=$(mktemp -d)

cleanup() {
  if [[ -n $sim_pid ]]; then kill "$sim_pid" 2>/dev/null || true; fi
  if [[ -n $relay_pid ]]; then kill "$relay_pid" 2>/dev/null || true; fi
  wait 2>/dev/null || true
  ip netns del "$client" 2>/dev/null || true
  ip netns del "$server" 2>/dev/null || true
  rm -rf "/etc/netns/$client" "$work"
}
trap cleanup EXIT

ip netns add "$client"
ip netns add "$server"
for ns in "$client" "$server"; do
  ip netns exec "$ns" ip link set lo up
  ip netns exec "$ns" ip tuntap add dev tun0 mode tun
done
ip netns exec "$client" ip addr add 10.77.0.1 peer 10.77.0.2 dev tun0
ip netns exec "$client" ip link set tun0 up
ip netns exec "$client" ip route add 10.77.0.0/24 dev tun0
ip netns exec "$server" ip addr add 10.77.0.2 peer 10.77.0.1 dev tun0
ip netns exec "$server" ip link set tun0 up
# The client looks names up through the server's DNS, as glibc does by default.
mkdir -p "/etc/netns/$client"
printf 'nameserver 10.77.0.2\n' >"/etc/netns/$client/resolv.conf"
printf '127.0.0.1 localhost\n' >"/etc/netns/$client/hosts"

start_relay() {
  if [[ -n $relay_pid ]]; then
    kill "$relay_pid"
    wait "$relay_pid" 2>/dev/null || true
  fi
  "$relay" --client "$client" --server "$server" --delay-ms $((rtt_ms / 2)) --loss "$1" \
    --blackhole 10.77.0.3 --dns 10.77.0.2 \
    --name market.sim=10.77.0.2 --name charts-down.sim=10.77.0.3 >"$work/relay.log" 2>&1 &
  relay_pid=$!
  sleep 0.5
}

start_relay 0
ip netns exec "$server" "$sim" --port 80 --address 10.77.0.2 --always-open --seed 1 \
  >"$work/sim.log" 2>&1 &
sim_pid=$!
for _ in $(seq 50); do
  grep -q listening "$work/sim.log" && break
  sleep 0.1
done

run() {
  ip netns exec "$client" env QT_QPA_PLATFORM=offscreen \
    BRINDLOW_QUOTE_HOST=market.sim BRINDLOW_CHART_HOST="${CHART_HOST:-market.sim}" \
    BRINDLOW_FALLBACK_QUOTE_HOST=off QT_LOGGING_RULES='brindlow.*=false' \
    "$bench" "$@" | tee -a "$work/results"
}

echo "== monitoring, ${seconds} s per run, 5 s interval, ${rtt_ms} ms round trip"
for rows in 10 50 200; do
  for design in $designs; do
    run monitor --rows "$rows" --seconds "$seconds" --design "$design"
  done
done
echo "== one refresh of 12 charts"
for design in $designs; do run charts --design "$design" --runs 5; done
echo "== chart host down (no answer to any packet)"
for design in $designs; do CHART_HOST=charts-down.sim run charts --design "$design" --runs 1; done
echo "== 1 % packet loss: 15 passes of 50 rows"
start_relay 0.01
for design in $designs; do run passes --rows 50 --passes 15 --design "$design"; done
echo "== 1 % packet loss: monitoring for ${soak_seconds} s, names cached ${soak_cache} s"
for design in $designs; do
  run soak --rows 10 --seconds "$soak_seconds" --dns-cache-seconds "$soak_cache" --design "$design"
done
echo "== a DNS server that never answers"
start_relay 0
printf 'nameserver 10.77.0.3\n' >"/etc/netns/$client/resolv.conf"
for design in $designs; do run lookup --design "$design"; done

# The table, with the ratios of this run.
field() { sed -E "s/.* $1=([^ ]+).*/\1/"; }
line() { grep "^$1 design=$2 $3" "$work/results" | sed -n "${4:-1}p"; }
value() { line "$1" "$2" "$3" | field "$4"; }
# A row: label, the three values, and how to print each (awk format of v).
row() {
  awk -v l="$1" -v b="$2" -v c="$3" -v a="$4" -v f="$5" 'BEGIN {
    printf "| %s | " f " | " f " | " f " | %s | %s |\n", l, b, c, a,
      (b > 0 ? sprintf("%.3f", a / b) : "—"), (c > 0 ? sprintf("%.3f", a / c) : "—") }'
}
echo
echo "| Measurement | blocking | + DNS cache, quick exit | event loop, host cache | ÷ blocking | ÷ cached |"
echo "|---|---|---|---|---|---|"
for rows in 10 50 200; do
  row "unresponsive, $rows rows, %" "$(value monitor blocking "rows=$rows" unresponsive | awk '{print $1*100}')" \
    "$(value monitor cached "rows=$rows" unresponsive | awk '{print $1*100}')" \
    "$(value monitor async "rows=$rows" unresponsive | awk '{print $1*100}')" "%.1f"
  row "pass, $rows rows, round trips a row" \
    "$(value monitor blocking "rows=$rows" pass_ms | awk -v r="$rows" -v t=$rtt_ms '{print $1/r/t}')" \
    "$(value monitor cached "rows=$rows" pass_ms | awk -v r="$rows" -v t=$rtt_ms '{print $1/r/t}')" \
    "$(value monitor async "rows=$rows" pass_ms | awk -v r="$rows" -v t=$rtt_ms '{print $1/r/t}')" "%.2f"
done
rt() { awk -v t=$rtt_ms '{print $1/t}'; }
secs() { awk '{print $1/1000}'; }
row "12 charts, round trips" "$(value charts blocking "" refresh_ms | rt)" \
  "$(value charts cached "" refresh_ms | rt)" "$(value charts async "" refresh_ms | rt)" "%.1f"
row "12 charts, host down, s" "$(line charts blocking "" 2 | field refresh_ms | secs)" \
  "$(line charts cached "" 2 | field refresh_ms | secs)" "$(line charts async "" 2 | field refresh_ms | secs)" "%.1f"
row "1 % loss, false boxes in 15 passes of 50 rows" "$(value passes blocking rows=50 rejected)" \
  "$(value passes cached rows=50 rejected)" "$(value passes async rows=50 rejected)" "%d"
minutes=$(value soak async rows=10 simulated_minutes)
row "1 % loss, false boxes in $minutes simulated minutes of monitoring (10 rows)" \
  "$(value soak blocking rows=10 rejected)" "$(value soak cached rows=10 rejected)" \
  "$(value soak async rows=10 rejected)" "%d"
row "a quote with a silent DNS server, s" "$(value lookup blocking "" ms | secs)" \
  "$(value lookup cached "" ms | secs)" "$(value lookup async "" ms | secs)" "%.1f"
