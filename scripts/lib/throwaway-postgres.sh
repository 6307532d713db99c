# Sourced by the long-run scripts: starts a throw-away PostgreSQL server on
# loopback in a temporary folder and stops it when the script ends.
#
#   start_throwaway_postgres [SERVER OPTION ...]   # e.g. -c max_connections=260
#
# sets LYR_PG_CONNINFO ("host=127.0.0.1 port=N user=postgres dbname=postgres")
# and returns 1 when no server could be started.

lyr_pg_dir=""
lyr_pg_owner=""
lyr_pg_bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1 || true)

lyr_as_pg() {
  if [ -n "$lyr_pg_owner" ]; then runuser -u "$lyr_pg_owner" -- "$@"; else "$@"; fi
}

stop_throwaway_postgres() {
  if [ -n "$lyr_pg_dir" ] && [ -f "$lyr_pg_dir/data/postmaster.pid" ]; then
    lyr_as_pg "$lyr_pg_bin/pg_ctl" -D "$lyr_pg_dir/data" -m fast -w stop >/dev/null 2>&1 || true
  fi
  [ -n "$lyr_pg_dir" ] && rm -rf "$lyr_pg_dir"
  lyr_pg_dir=""
  return 0
}

start_throwaway_postgres() {
  [ -n "$lyr_pg_bin" ] && [ -x "$lyr_pg_bin/initdb" ] || return 1
  lyr_pg_dir=$(mktemp -d /tmp/lyr-pg.XXXXXX)
  if [ "$(id -u)" -eq 0 ]; then
    # The server refuses to run as root; an unprivileged account owns it.
    lyr_pg_owner=postgres
    id "$lyr_pg_owner" >/dev/null 2>&1 || lyr_pg_owner=nobody
    chown "$lyr_pg_owner" "$lyr_pg_dir"
  fi
  lyr_as_pg "$lyr_pg_bin/initdb" -D "$lyr_pg_dir/data" -U postgres --auth=trust -E UTF8 \
    --locale=C.UTF-8 >"$lyr_pg_dir/initdb.log" 2>&1 || return 1
  local attempt port
  for attempt in 1 2 3 4 5; do
    port=$((20000 + RANDOM % 20000))
    if lyr_as_pg "$lyr_pg_bin/pg_ctl" -D "$lyr_pg_dir/data" -l "$lyr_pg_dir/server.log" -w -t 60 \
         -o "-p $port -c listen_addresses=127.0.0.1 -k $lyr_pg_dir $*" start >/dev/null 2>&1; then
      LYR_PG_CONNINFO="host=127.0.0.1 port=$port user=postgres dbname=postgres"
      return 0
    fi
  done
  tail -n 5 "$lyr_pg_dir/server.log" >&2 || true
  return 1
}

# Runs one SQL statement on the server (psql, no password: trust on loopback).
throwaway_psql() {
  PGOPTIONS="-c client_min_messages=warning" psql -X -q -v ON_ERROR_STOP=1 "$LYR_PG_CONNINFO" -c "$1"
}
