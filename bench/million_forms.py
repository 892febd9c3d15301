#!/usr/bin/env python3
"""Makes the corpus of a million distinct word forms for the word memory's benchmark rows.

The rule: the corpus is BASE.TXT (the benchmark corpus's text once, code page 866) written
again and again. Copy 0 is BASE.TXT as it is. In copy r (r = 1, 2, ...) every run of three or
more small Russian letters (а..я, ё left as it is) has one letter changed: the one at
position r mod n of its n letters becomes the small letter r places further on in а..я,
counted round. The same word is thus the same new form throughout a copy, and a different
one in the next: the forms are the corpus's real forms with their letters varied, spread as
the real ones are, and front-code as real words do. Copies are added until the text holds at
least a million distinct forms (as the memory counts them: whole runs of letters), and the
last copy is cut at a line end once it does.

    bench/million_forms.py BASE.TXT OUT.TXT
"""

import re
import sys

TARGET = 1_000_000
# A few more than that, since the memory leaves out words mixing Latin letters and the
# halves of a word broken at a line end, which this count takes.
MARGIN = 20_000
# CP866: а..п are A0..AF, р..я are E0..EF, ё is F1; capitals 80..9F, Ё F0.
SMALL = bytes(range(0xA0, 0xB0)) + bytes(range(0xE0, 0xF0))
INDEX = {letter: i for i, letter in enumerate(SMALL)}
RUN = re.compile(rb"[\x80-\xaf\xe0-\xf1]+")
VARIED = re.compile(rb"[\xa0-\xaf\xe0-\xef]{3,}")


def vary(text, r):
    def one(match):
        word = bytearray(match.group(0))
        at = r % len(word)
        word[at] = SMALL[(INDEX[word[at]] + r) % len(SMALL)]
        return bytes(word)
    return VARIED.sub(one, text)


def small(run):
    return bytes(b + 0x20 if 0x80 <= b <= 0x8F else b + 0x50 if 0x90 <= b <= 0x9F else 0xF1 if b == 0xF0 else b
                 for b in run)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__.strip().splitlines()[-1].strip())
    with open(sys.argv[1], "rb") as source:
        base = source.read()
    forms = set()
    with open(sys.argv[2], "wb") as out:
        r = 0
        while len(forms) < TARGET + MARGIN:
            copy = base if r == 0 else vary(base, r)
            for line in copy.splitlines(keepends=True):
                out.write(line)
                for run in RUN.findall(line):
                    if len(run) <= 64:
                        forms.add(small(run))
                if len(forms) >= TARGET + MARGIN:
                    break
            r += 1
    print(f"{sys.argv[2]}: {len(forms):,} distinct forms in {r} copies", file=sys.stderr)


if __name__ == "__main__":
    main()
