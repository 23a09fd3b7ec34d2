# Sourced by the scripts that start a server for a test: wait_for_output FILE PID waits up to
# 30 s for the server (PID) to write into FILE, the sign that it is ready; false if it did not,
# or ended first.
wait_for_output() {
  for _ in $(seq 1 300); do
    [ -s "$1" ] && return 0
    kill -0 "$2" 2>/dev/null || break
    sleep 0.1
  done
  [ -s "$1" ]
}
