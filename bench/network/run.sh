#!/usr/bin/env bash
# The program's fetches on a slow network, against the blocking design, in one
# run. Two network namespaces joined by a link that holds every packet 15 ms
# each way (netem_relay over tun devices, as the kernel here has no netem),
# market-sim in one of them reached by host name through a DNS server there,
# the program's own code paths (bench_network) in the other. Prints, for 10,
# 50 and 200 rows at the 5 s interval, the share of time the window does not
# respond and the pass time in round trips per row; one chart refresh of 12
# rows in round trips; a refresh with the chart host down; and rejected-quote
# boxes in 15 passes of 50 rows at 1 % packet loss; and one quote whose name
# lookup meets a DNS server that never answers.
#
#   sudo bench/network/run.sh              (BUILD_DIR, default build/release)
#   SECONDS_PER_RUN=20 sudo bench/network/run.sh
#
# Needs root for the namespaces; without it, it says so and does nothing.
set -euo pipefail
cd "$(dirname "$0")/../.."

if [[ $(id -u) -ne 0 ]]; then
  echo "bench/network/run.sh needs root (network namespaces); skipped."
  exit 0
fi

build=${BUILD_DIR:-build/release}
seconds=${SECONDS_PER_RUN:-40}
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

client=brindlow-bench-client
server=brindlow-bench-server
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
  for design in blocking async; do
    run monitor --rows "$rows" --seconds "$seconds" --design "$design"
  done
done
echo "== one refresh of 12 charts"
for design in blocking async; do run charts --design "$design" --runs 5; done
echo "== chart host down (no answer to any packet)"
CHART_HOST=charts-down.sim run charts --design blocking --runs 1
CHART_HOST=charts-down.sim run charts --design async --runs 1
echo "== 1 % packet loss: 15 passes of 50 rows"
start_relay 0.01
for design in blocking async; do run passes --rows 50 --passes 15 --design "$design"; done
echo "== a DNS server that never answers"
printf 'nameserver 10.77.0.3\n' >"/etc/netns/$client/resolv.conf"
for design in blocking async; do run lookup --design "$design"; done

# The table, with the ratios of this run.
value() { grep "^$1 design=$2 $3" "$work/results" | head -n 1 | sed -E "s/.* $4=([^ ]+).*/\1/"; }
echo
echo "| Measurement | blocking | async | async / blocking |"
echo "|---|---|---|---|"
for rows in 10 50 200; do
  b=$(value monitor blocking "rows=$rows" unresponsive)
  a=$(value monitor async "rows=$rows" unresponsive)
  awk -v r="$rows" -v b="$b" -v a="$a" 'BEGIN { printf "| unresponsive, %d rows | %.1f %% | %.1f %% | %.3f |\n", r, b*100, a*100, (b > 0 ? a/b : 0) }'
  b=$(value monitor blocking "rows=$rows" pass_ms)
  a=$(value monitor async "rows=$rows" pass_ms)
  awk -v r="$rows" -v b="$b" -v a="$a" -v t="$rtt_ms" 'BEGIN { printf "| pass, %d rows, round trips a row | %.2f | %.2f | %.3f |\n", r, b/r/t, a/r/t, (b > 0 ? a/b : 0) }'
done
b=$(grep "^charts design=blocking" "$work/results" | head -n 1 | sed -E 's/.*refresh_ms=([^ ]+).*/\1/')
a=$(grep "^charts design=async" "$work/results" | head -n 1 | sed -E 's/.*refresh_ms=([^ ]+).*/\1/')
awk -v b="$b" -v a="$a" -v t="$rtt_ms" 'BEGIN { printf "| 12 charts, round trips | %.1f | %.1f | %.3f |\n", b/t, a/t, a/b }'
b=$(grep "^charts design=blocking" "$work/results" | sed -n 2p | sed -E 's/.*refresh_ms=([^ ]+).*/\1/')
a=$(grep "^charts design=async" "$work/results" | sed -n 2p | sed -E 's/.*refresh_ms=([^ ]+).*/\1/')
awk -v b="$b" -v a="$a" 'BEGIN { printf "| 12 charts, host down, seconds | %.1f | %.1f | %.3f |\n", b/1000, a/1000, a/b }'
b=$(value passes blocking "rows=50" rejected)
a=$(value passes async "rows=50" rejected)
echo "| 1 % loss, false rejected-quote boxes in 15 passes of 50 rows | $b | $a | |"
b=$(value lookup blocking "" ms)
a=$(value lookup async "" ms)
awk -v b="$b" -v a="$a" 'BEGIN { printf "| a quote with a silent DNS server, seconds | %.1f | %.1f | %.3f |\n", b/1000, a/1000, a/b }'
