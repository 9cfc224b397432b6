# Sourced by the benchmark scripts that drive a real qxconfd with qxpolicy:
# a throw-away PKI, the key stores of a node and of a management system,
# generated signed policies, and qxconfd started in the background.
# Expects "work" (an existing temporary directory) and "build"; sets
# "server_pid" for the caller's cleanup.

# make_pki: a CA and the certificates node01 and mgmt01 in $work/pki.
make_pki() {
  local pki=$work/pki
  mkdir -p "$pki"
  cat > "$pki/leaf.ext" <<'EOF'
basicConstraints = CA:FALSE
keyUsage = critical, digitalSignature
subjectKeyIdentifier = hash
EOF
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 \
    -subj "/O=QxConf bench/CN=QxBenchCA" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
    -keyout "$pki/ca.key" -out "$pki/ca.crt" 2>/dev/null
  local cn
  for cn in node01 mgmt01; do
    openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj "/O=QxConf bench/CN=$cn" \
      -keyout "$pki/$cn.key" -out "$pki/$cn.csr" 2>/dev/null
    openssl x509 -req -in "$pki/$cn.csr" -CA "$pki/ca.crt" -CAkey "$pki/ca.key" -CAcreateserial -days 2 \
      -sha256 -extfile "$pki/leaf.ext" -out "$pki/$cn.crt" 2>/dev/null
  done
}

# key_store ROOT ALIAS: ROOT's key store entry ALIAS and the trusted CA.
key_store() {
  mkdir -p "$1/ks/trusted" "$1/conf/mub/config"
  cp "$work/pki/$2.crt" "$1/ks/$2.crt"
  install -m 0600 "$work/pki/$2.key" "$1/ks/$2.key"
  cp "$work/pki/ca.crt" "$1/ks/trusted/QxBenchCA.crt"
}

# make_policies DIR COUNT REVISION: COUNT unsigned policies of type
# "benchtype" below DIR, each in a directory of its own: a header of about
# 2.4 KiB once signed and a 4 KiB data file; another REVISION gives other
# data. Prints nothing; the header files are DIR/*/bench-*_header.xml.
make_policies() {
  python3 - "$1" "$2" "$3" <<'PY'
import os, sys
top, count, revision = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
# The signature, the checksum and the certificate add about 1,250 bytes.
padding = 'd' * 846
for i in range(count):
    d = os.path.join(top, str(i))
    os.makedirs(d, exist_ok=True)
    pid = 'bench-%d' % i
    data = ''.join(chr(97 + (k * 7 + i + revision) % 26) for k in range(4096))
    with open(os.path.join(d, pid + '.cfg'), 'w') as f:
        f.write(data)
    with open(os.path.join(d, pid + '_header.xml'), 'w') as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n'
                '<header xmlns="http://www.zt.com/xmlns/conf/2003/04">\n'
                ' <policy>\n'
                '  <ids><container_id>%s</container_id><version_id>%s-v1</version_id></ids>\n'
                '  <name>Bench policy %d</name>\n'
                '  <version>1.0</version>\n'
                '  <description>%s</description>\n'
                '  <status>enabled</status>\n'
                '  <owner>ops</owner>\n'
                '  <files><data><file_name>%s.cfg</file_name><encoding>text/plain</encoding>'
                '<checksum></checksum><signature></signature></data></files>\n'
                '  <categories><category>bench</category></categories>\n'
                '  <attributes><attribute><name>tier</name><value>%d</value></attribute></attributes>\n'
                ' </policy>\n'
                ' <policytype><container_id>type-benchtype</container_id><version>1</version>'
                '<name>benchtype</name></policytype>\n'
                ' <certificate></certificate>\n'
                '</header>\n' % (pid, pid, i, padding, pid, i % 7))
PY
}

# start_qxconfd ROOT PATTERN: qxconfd in data root ROOT, in the background,
# until its output holds the listening line; prints that line. It sets
# server_pid for stop_qxconfd, so call it in this shell, never in $(...):
# a subshell's server_pid is lost and the server outlives the script.
start_qxconfd() {
  QX_DATA_DIR=$1 "$qxconfd" >"$work/qxconfd.out" 2>"$work/qxconfd.err" &
  server_pid=$!
  local _
  for _ in $(seq 1 600); do
    grep -q "listening on $2" "$work/qxconfd.out" && break
    kill -0 "$server_pid" 2>/dev/null || { cat "$work/qxconfd.err" >&2; echo "qxconfd did not start" >&2; return 1; }
    sleep 0.1
  done
  grep -m 1 "listening on $2" "$work/qxconfd.out" || { echo "qxconfd did not start listening" >&2; return 1; }
}

# stop_qxconfd: ends the server this script started.
stop_qxconfd() {
  if [ -n "${server_pid:-}" ] && kill -0 "$server_pid" 2>/dev/null; then
    kill -TERM "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  server_pid=""
}

# stats: min / median / max of the numbers on standard input.
stats() {
  sort -g | awk '{ v[NR] = $1 } END {
    if (NR == 0) exit 1
    m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%.3f / %.3f / %.3f s (min / median / max, n=%d)", v[1], m, v[NR], NR }'
}
