"""ISAAC, Bob Jenkins' 32-bit generator, written from the published reference
(randinit with its flag set, then one generation round). Results are handed
out from the last slot down, 256 per round: the order the lobby's clients use
to encipher and decipher packet opcodes."""

MASK = 0xFFFFFFFF


def _mix(a, b, c, d, e, f, g, h):
    a ^= (b << 11) & MASK; d = (d + a) & MASK; b = (b + c) & MASK
    b ^= c >> 2;           e = (e + b) & MASK; c = (c + d) & MASK
    c ^= (d << 8) & MASK;  f = (f + c) & MASK; d = (d + e) & MASK
    d ^= e >> 16;          g = (g + d) & MASK; e = (e + f) & MASK
    e ^= (f << 10) & MASK; h = (h + e) & MASK; f = (f + g) & MASK
    f ^= g >> 4;           a = (a + f) & MASK; g = (g + h) & MASK
    g ^= (h << 8) & MASK;  b = (b + g) & MASK; h = (h + a) & MASK
    h ^= a >> 9;           c = (c + h) & MASK; a = (a + b) & MASK
    return [a, b, c, d, e, f, g, h]


class Isaac:
    def __init__(self, words):
        self.results = [0] * 256
        self.memory = [0] * 256
        self.a = self.b = self.c = 0
        for i, word in enumerate(words):
            self.results[i] = word & MASK
        v = [0x9E3779B9] * 8
        for _ in range(4):
            v = _mix(*v)
        for source in (self.results, self.memory):
            for i in range(0, 256, 8):
                v = _mix(*[(v[j] + source[i + j]) & MASK for j in range(8)])
                self.memory[i:i + 8] = v
        self._generate()
        self.count = 256

    def _generate(self):
        self.c = (self.c + 1) & MASK
        self.b = (self.b + self.c) & MASK
        a, b, m = self.a, self.b, self.memory
        for i in range(256):
            x = m[i]
            shift = i & 3
            if shift == 0:
                a ^= (a << 13) & MASK
            elif shift == 1:
                a ^= a >> 6
            elif shift == 2:
                a ^= (a << 2) & MASK
            else:
                a ^= a >> 16
            a = (m[(i + 128) & 255] + a) & MASK
            y = (m[(x >> 2) & 255] + a + b) & MASK
            m[i] = y
            b = (m[(y >> 10) & 255] + x) & MASK
            self.results[i] = b
        self.a, self.b = a, b

    def next(self):
        if self.count == 0:
            self._generate()
            self.count = 256
        self.count -= 1
        return self.results[self.count]
