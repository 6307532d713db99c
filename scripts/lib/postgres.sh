# Sourced by scripts/test and scripts/sanitize: a throw-away PostgreSQL server
# on loopback for the database tests. It lives in a temporary folder and is
# stopped by a trap when the calling script ends.
#
# When the server cannot be started, the PostgreSQL tests fail: a run without
# them must not pass as tested. On a machine without the server, export
# LYR_TEST_NO_POSTGRES=1 to skip them instead; no script sets it.

lyr_pg_bin=""
lyr_pg_dir=""
lyr_pg_owner=""

lyr_pg_as_owner() {
  if [ -n "$lyr_pg_owner" ]; then runuser -u "$lyr_pg_owner" -- "$@"; else "$@"; fi
}

lyr_pg_stop() {
  if [ -n "$lyr_pg_dir" ] && [ -f "$lyr_pg_dir/data/postmaster.pid" ]; then
    lyr_pg_as_owner "$lyr_pg_bin/pg_ctl" -D "$lyr_pg_dir/data" -m fast -w stop >/dev/null 2>&1 || true
  fi
  [ -n "$lyr_pg_dir" ] && rm -rf "$lyr_pg_dir"
  lyr_pg_dir=""
  return 0
}

# Starts the server and exports LYR_TEST_PG; says on stderr why when it cannot.
lyr_pg_start() {
  # Only the server started here counts.
  unset LYR_TEST_PG
  # An interrupted run ends here too, and the EXIT trap stops the server.
  trap lyr_pg_stop EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  lyr_pg_bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1 || true)
  if [ -z "$lyr_pg_bin" ] || [ ! -x "$lyr_pg_bin/initdb" ]; then
    echo "No PostgreSQL server programs found; the PostgreSQL tests will fail." >&2
    lyr_pg_no_server_note
    return 0
  fi
  lyr_pg_dir=$(mktemp -d /tmp/lyr-pg.XXXXXX)
  if [ "$(id -u)" -eq 0 ]; then
    # The server refuses to run as root; an unprivileged account owns it.
    lyr_pg_owner=postgres
    id "$lyr_pg_owner" >/dev/null 2>&1 || lyr_pg_owner=nobody
    chown "$lyr_pg_owner" "$lyr_pg_dir"
  fi
  if ! lyr_pg_as_owner "$lyr_pg_bin/initdb" -D "$lyr_pg_dir/data" -U postgres --auth=trust \
       -E UTF8 --locale=C.UTF-8 >"$lyr_pg_dir/initdb.log" 2>&1; then
    echo "initdb failed; the PostgreSQL tests will fail:" >&2
    tail -n 5 "$lyr_pg_dir/initdb.log" >&2 || true
    lyr_pg_no_server_note
    return 0
  fi
  local attempt port
  for attempt in 1 2 3 4 5; do
    port=$((20000 + RANDOM % 20000))
    if lyr_pg_as_owner "$lyr_pg_bin/pg_ctl" -D "$lyr_pg_dir/data" -l "$lyr_pg_dir/server.log" \
         -w -t 30 -o "-p $port -c listen_addresses=127.0.0.1 -k $lyr_pg_dir -c fsync=off" \
         start >/dev/null 2>&1; then
      export LYR_TEST_PG="host=127.0.0.1 port=$port user=postgres dbname=postgres"
      echo "PostgreSQL for the tests on 127.0.0.1:$port"
      return 0
    fi
  done
  echo "PostgreSQL could not be started; its tests will fail:" >&2
  tail -n 5 "$lyr_pg_dir/server.log" >&2 || true
  lyr_pg_no_server_note
}

lyr_pg_no_server_note() {
  if [ "${LYR_TEST_NO_POSTGRES:-}" = 1 ]; then
    echo "LYR_TEST_NO_POSTGRES=1 is set: the PostgreSQL tests are skipped." >&2
  fi
}
