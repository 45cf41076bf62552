#!/usr/bin/python3
# A self-signed certificate and its key in one PEM file, for the test FTP
# servers: valid for the given host (an IP address or a DNS name), or expired,
# or issued for another host, so certificate checks can be tried for real.
#
#   makecert.py OUT.pem [--host 127.0.0.1] [--expired]
import argparse
import datetime
import ipaddress

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import rsa
from cryptography.x509.oid import NameOID


def main():
    p = argparse.ArgumentParser()
    p.add_argument("out")
    p.add_argument("--host", default="127.0.0.1")
    p.add_argument("--expired", action="store_true")
    a = p.parse_args()

    key = rsa.generate_private_key(public_exponent=65537, key_size=2048)
    name = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, a.host)])
    try:
        alt = x509.IPAddress(ipaddress.ip_address(a.host))
    except ValueError:
        alt = x509.DNSName(a.host)
    now = datetime.datetime.now(datetime.timezone.utc)
    if a.expired:
        start, end = now - datetime.timedelta(days=30), now - datetime.timedelta(days=1)
    else:
        start, end = now - datetime.timedelta(days=1), now + datetime.timedelta(days=30)
    cert = (
        x509.CertificateBuilder()
        .subject_name(name)
        .issuer_name(name)
        .public_key(key.public_key())
        .serial_number(x509.random_serial_number())
        .not_valid_before(start)
        .not_valid_after(end)
        .add_extension(x509.SubjectAlternativeName([alt]), critical=False)
        .add_extension(x509.BasicConstraints(ca=True, path_length=None), critical=True)
        .sign(key, hashes.SHA256())
    )
    with open(a.out, "wb") as f:
        f.write(
            key.private_bytes(
                serialization.Encoding.PEM,
                serialization.PrivateFormat.TraditionalOpenSSL,
                serialization.NoEncryption(),
            )
        )
        f.write(cert.public_bytes(serialization.Encoding.PEM))


if __name__ == "__main__":
    main()
