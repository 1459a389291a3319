#!/bin/sh
# Makes the stand-in service's certificates in DIR (default ~/.local/share/kestrava-service/certs):
# a local CA (ca.pem) and a server certificate for 127.0.0.1 and localhost signed by it, plus a
# second CA and server certificate that no client trusts (for the untrusted-certificate fault).
# Files already present are kept.
#   scripts/make-certs.sh [DIR]
set -eu
dir="${1:-${XDG_DATA_HOME:-$HOME/.local/share}/kestrava-service/certs}"
mkdir -p "$dir"
cd "$dir"
[ -f ca.pem ] && [ -f server.pem ] && [ -f server.key ] && [ -f other-server.pem ] && [ -f other-server.key ] && exit 0
umask 077

ext="$(mktemp)"
trap 'rm -f "$ext"' EXIT
cat >"$ext" <<EXT
basicConstraints=critical,CA:FALSE
keyUsage=critical,digitalSignature,keyEncipherment
extendedKeyUsage=serverAuth
subjectAltName=IP:127.0.0.1,DNS:localhost
EXT

# make_pair PREFIX CA-NAME: PREFIX-ca.{pem,key} and the server pair signed by it.
make_pair() {
  prefix="$1"; name="$2"
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 3650 \
    -subj "/CN=$name" -keyout "${prefix}ca.key" -out "${prefix}ca.pem" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
  openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj "/CN=127.0.0.1" \
    -keyout "${prefix}server.key" -out "${prefix}server.csr" 2>/dev/null
  openssl x509 -req -in "${prefix}server.csr" -CA "${prefix}ca.pem" -CAkey "${prefix}ca.key" \
    -CAcreateserial -days 825 -extfile "$ext" -out "${prefix}server.pem" 2>/dev/null
  rm -f "${prefix}server.csr" "${prefix}ca.srl"
}
make_pair "" "Kestrava local CA"
make_pair "other-" "Kestrava untrusted CA"
# Only the CA certificate is for clients; the keys stay readable by this user alone.
chmod 644 ca.pem
