"""The test RSA key pairs of the local update server, in pure Python.

Key files are text: '#' lines are comments, every other line is name=value
with the value in hexadecimal (upper- or lower-case, no 0x prefix):
  public key  (*.pub):  modulus, exponent
  private key (*.key):  modulus, exponent, private_exponent, prime1, prime2
The client reads the public key as the two hexadecimal texts "modulus" and
"exponent" (the big-endian value of each, most significant digit first).
"""

import random

SMALL_PRIMES = [p for p in range(3, 2000) if all(p % q for q in range(2, int(p ** 0.5) + 1))]


def is_probable_prime(n, rng, rounds=40):
    if n < 2:
        return False
    for p in SMALL_PRIMES:
        if n % p == 0:
            return n == p
    d = n - 1
    s = 0
    while d % 2 == 0:
        d //= 2
        s += 1
    for _ in range(rounds):
        a = rng.randrange(2, n - 1)
        x = pow(a, d, n)
        if x in (1, n - 1):
            continue
        for _ in range(s - 1):
            x = pow(x, 2, n)
            if x == n - 1:
                break
        else:
            return False
    return True


def random_prime(bits, rng, exponent):
    while True:
        candidate = rng.getrandbits(bits) | (3 << (bits - 2)) | 1
        if (candidate - 1) % exponent == 0:
            continue
        if is_probable_prime(candidate, rng):
            return candidate


def generate(bits=4096, exponent=65537, rng=None):
    rng = rng or random.SystemRandom()
    while True:
        p = random_prime(bits // 2, rng, exponent)
        q = random_prime(bits - bits // 2, rng, exponent)
        if p == q:
            continue
        n = p * q
        if n.bit_length() != bits:
            continue
        phi = (p - 1) * (q - 1)
        d = pow(exponent, -1, phi)
        return {"modulus": n, "exponent": exponent, "private_exponent": d,
                "prime1": p, "prime2": q}


def write_key_files(key, stem, comment):
    with open(stem + ".pub", "w") as f:
        f.write("# %s: public part (hexadecimal)\n" % comment)
        f.write("modulus=%X\nexponent=%X\n" % (key["modulus"], key["exponent"]))
    with open(stem + ".key", "w") as f:
        f.write("# %s: private part, for the local test server only (hexadecimal)\n" % comment)
        for name in ("modulus", "exponent", "private_exponent", "prime1", "prime2"):
            f.write("%s=%X\n" % (name, key[name]))


def read_key_file(path):
    key = {}
    with open(path) as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            name, _, value = line.partition("=")
            key[name.strip()] = int(value.strip(), 16)
    if "modulus" not in key or "exponent" not in key:
        raise ValueError("%s holds no modulus and exponent" % path)
    return key


def check_key(key):
    n, e, d = key["modulus"], key["exponent"], key["private_exponent"]
    assert key["prime1"] * key["prime2"] == n, "primes do not multiply to the modulus"
    probe = 0x1234567890ABCDEF
    assert pow(pow(probe, d, n), e, n) == probe, "exponents do not invert each other"


def modulus_bytes(key):
    return (key["modulus"].bit_length() + 7) // 8


def sign_raw(key, message):
    """The textbook RSA signature of message (big-endian), as modulus-sized bytes."""
    m = int.from_bytes(message, "big")
    if m >= key["modulus"]:
        raise ValueError("message does not fit the modulus")
    s = pow(m, key["private_exponent"], key["modulus"])
    return s.to_bytes(modulus_bytes(key), "big")


def verify_raw(public, signature):
    """s^e mod n as big-endian bytes without leading zero bytes."""
    s = int.from_bytes(signature, "big")
    m = pow(s, public["exponent"], public["modulus"])
    return m.to_bytes((m.bit_length() + 7) // 8, "big")
