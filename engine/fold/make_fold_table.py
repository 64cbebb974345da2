#!/usr/bin/env python3
"""Writes the fold table that variant matching reads, from the Unicode
Character Database (Debian's unicode-data, /usr/share/unicode).

Each code point gets the one code point it folds to, and whether it carries no
text (so that a word may be matched across it):

- compatibility and width forms to their plain form: NFKC, worked out here
  from UnicodeData.txt, where it gives one code point;
- then letters to lower case (UnicodeData's simple lower-case mapping);
- then traditional characters to simplified ones, character by character,
  from Unihan's kSimplifiedVariant. A character that lists itself among its
  simplified forms (著, 乾, 复...) is written that way in simplified text
  too, and keeps its form.

The steps are repeated until nothing changes, so that folding twice is
folding once.

"Carries no text": spaces of any width, punctuation, symbols, format and
other default-ignorable characters (zero-width spaces and joiners, variation
selectors), and emoji with their modifiers; but never a line break, never a
sentence end (。！？；!?;) or a clause break (，、：,:), nor whatever folds to
one of them (﹐, ､, ︓...), so that a word never joins the end of one clause
to the start of the next (不行，气味 is not 行气); never U+FFFD (it stands for
a character that could not be read), and never a symbol that folds to a
letter or digit (Ⓝ, ①...).

The table is two-level: the code point's high bits pick a block of 128
values, identical blocks stored once. Each value holds the distance to the
folded code point in its upper 24 bits (signed) and the flags in the lower 8.
The output depends only on the data files, so every build host writes the
same table.

usage: make_fold_table.py UCD_DIR OUTPUT
"""

import bz2
import os
import sys

MAX_CP = 0x110000
BLOCK_SHIFT = 7
BLOCK = 1 << BLOCK_SHIFT

FLAG_NO_TEXT = 1

SENTENCE_ENDS = {0x3002, 0xFF01, 0xFF1F, 0xFF1B, 0x21, 0x3F, 0x3B}
CLAUSE_BREAKS = {0xFF0C, 0x3001, 0xFF1A, 0x2C, 0x3A}
STOPS = SENTENCE_ENDS | CLAUSE_BREAKS
LINE_BREAKS = {0x0A, 0x0B, 0x0C, 0x0D, 0x85, 0x2028, 0x2029}
NO_TEXT_CATEGORIES = {"Zs", "Pc", "Pd", "Ps", "Pe", "Pi", "Pf", "Po", "Sm", "Sc", "Sk", "So", "Cf"}


def parse_cp_range(text):
    text = text.strip()
    if ".." in text:
        a, b = text.split("..")
        return range(int(a, 16), int(b, 16) + 1)
    return range(int(text, 16), int(text, 16) + 1)


def read_property_file(path, wanted):
    """The code points that have each wanted property in a file of lines
    'range ; property # comment'."""
    found = {name: set() for name in wanted}
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            fields = [x.strip() for x in line.split(";")]
            if len(fields) >= 2 and fields[1] in found:
                found[fields[1]].update(parse_cp_range(fields[0]))
    return found


def read_unicode_data(path):
    category = {}
    combining = {}
    decomposition = {}
    lower = {}
    first = None
    with open(path, encoding="utf-8") as f:
        for line in f:
            fields = line.rstrip("\n").split(";")
            cp = int(fields[0], 16)
            name = fields[1]
            if name.endswith(", First>"):
                first = cp
                continue
            if name.endswith(", Last>"):
                for c in range(first, cp + 1):
                    category[c] = fields[2]
                continue
            category[cp] = fields[2]
            if fields[3] != "0":
                combining[cp] = int(fields[3])
            if fields[5]:
                parts = fields[5].split()
                compat = parts[0].startswith("<")
                if compat:
                    parts = parts[1:]
                decomposition[cp] = (compat, [int(p, 16) for p in parts])
            if fields[13]:
                lower[cp] = int(fields[13], 16)
    return category, combining, decomposition, lower


def hangul(a, b):
    """The Hangul syllable that a and b compose to, or None."""
    if 0x1100 <= a < 0x1100 + 19 and 0x1161 <= b < 0x1161 + 21:
        return 0xAC00 + ((a - 0x1100) * 21 + (b - 0x1161)) * 28
    if 0xAC00 <= a < 0xAC00 + 11172 and (a - 0xAC00) % 28 == 0 and 0x11A7 < b < 0x11A7 + 28:
        return a + (b - 0x11A7)
    return None


class Nfkc:
    """NFKC of a single code point, from the decomposition mappings."""

    def __init__(self, combining, decomposition, exclusions):
        self.combining = combining
        self.decomposition = decomposition
        self.compose = {}
        for cp, (compat, parts) in decomposition.items():
            if not compat and len(parts) == 2 and cp not in exclusions:
                self.compose[(parts[0], parts[1])] = cp

    def decompose(self, cp, out):
        # Hangul syllables decompose and compose back to themselves.
        mapping = self.decomposition.get(cp)
        if mapping is None:
            out.append(cp)
            return
        for part in mapping[1]:
            self.decompose(part, out)

    def __call__(self, cp):
        chars = []
        self.decompose(cp, chars)
        # Canonical ordering: a stable sort of each run of non-starters.
        i = 0
        while i < len(chars):
            if self.combining.get(chars[i], 0) == 0:
                i += 1
                continue
            j = i
            while j < len(chars) and self.combining.get(chars[j], 0) != 0:
                j += 1
            chars[i:j] = sorted(chars[i:j], key=lambda c: self.combining.get(c, 0))
            i = j
        # Canonical composition: a character joins the last starter unless a
        # character between them has class 0 or one at least its own.
        if not chars:
            return chars
        result = [chars[0]]
        starter = 0 if self.combining.get(chars[0], 0) == 0 else None
        last_class = -1  # of the last character after the starter; -1: none
        for c in chars[1:]:
            cc = self.combining.get(c, 0)
            if starter is not None and (last_class == -1 or last_class < cc):
                composite = self.compose.get((result[starter], c)) or hangul(result[starter], c)
                if composite is not None:
                    result[starter] = composite
                    continue
            if cc == 0:
                starter = len(result)
                last_class = -1
            else:
                last_class = cc
            result.append(c)
        return result


def read_simplified(ucd):
    simplified = {}
    with bz2.open(os.path.join(ucd, "Unihan_Variants.txt.bz2"), "rt", encoding="utf-8") as f:
        for line in f:
            if not line.startswith("U+"):
                continue
            cp, field, values = line.rstrip("\n").split("\t")
            if field != "kSimplifiedVariant":
                continue
            source = int(cp[2:], 16)
            targets = [int(v[2:].split("<")[0], 16) for v in values.split()]
            if source in targets:
                continue  # also written so in simplified text
            # Simplified text is written in the basic block of ideographs;
            # forms simplified by analogy and encoded later, in the
            # extensions, are not seen in it.
            targets = [t for t in targets if 0x4E00 <= t <= 0x9FFF]
            if targets:
                simplified[source] = targets[0]
    return simplified


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    ucd, output = sys.argv[1], sys.argv[2]
    category, combining, decomposition, lower = read_unicode_data(os.path.join(ucd, "UnicodeData.txt"))
    exclusions = read_property_file(os.path.join(ucd, "DerivedNormalizationProps.txt"),
                                    ["Full_Composition_Exclusion"])["Full_Composition_Exclusion"]
    core = read_property_file(os.path.join(ucd, "DerivedCoreProperties.txt"), ["Default_Ignorable_Code_Point"])
    props = read_property_file(os.path.join(ucd, "PropList.txt"), ["White_Space", "Regional_Indicator"])
    emoji = read_property_file(os.path.join(ucd, "emoji", "emoji-data.txt"),
                               ["Extended_Pictographic", "Emoji_Modifier"])
    simplified = read_simplified(ucd)
    nfkc = Nfkc(combining, decomposition, exclusions)

    def fold_once(cp):
        composed = nfkc(cp)
        if len(composed) == 1:
            cp = composed[0]
        cp = lower.get(cp, cp)
        return simplified.get(cp, cp)

    def fold(cp):
        for _ in range(8):
            folded = fold_once(cp)
            if folded == cp:
                return cp
            cp = folded
        raise SystemExit("fold of U+%04X does not settle" % cp)

    no_text_sets = (core["Default_Ignorable_Code_Point"], props["White_Space"], props["Regional_Indicator"],
                    emoji["Extended_Pictographic"], emoji["Emoji_Modifier"], {0x20E3})

    def looks_empty(cp):
        return category.get(cp, "Cn") in NO_TEXT_CATEGORIES or any(cp in s for s in no_text_sets)

    values = []
    for cp in range(MAX_CP):
        folded = cp
        if 0xD800 <= cp <= 0xDFFF:
            values.append(0)
            continue
        if cp in decomposition or cp in lower or cp in simplified:
            folded = fold(cp)
        flags = 0
        if (looks_empty(cp) and looks_empty(folded) and cp not in LINE_BREAKS and folded not in LINE_BREAKS
                and cp not in STOPS and folded not in STOPS and cp != 0xFFFD):
            flags |= FLAG_NO_TEXT
        delta = folded - cp
        assert -(1 << 23) <= delta < (1 << 23)
        values.append(((delta & 0xFFFFFF) << 8) | flags)

    blocks = {}
    stage1 = []
    stage2 = []
    for b in range(MAX_CP >> BLOCK_SHIFT):
        block = tuple(values[b * BLOCK:(b + 1) * BLOCK])
        index = blocks.get(block)
        if index is None:
            index = len(blocks)
            blocks[block] = index
            stage2.extend(block)
        stage1.append(index)
    assert len(blocks) < 0x10000

    version = "Unicode"
    with open(os.path.join(ucd, "DerivedCoreProperties.txt"), encoding="utf-8") as f:
        first_line = f.readline()  # "# DerivedCoreProperties-15.0.0.txt"
        if "-" in first_line:
            version += " " + first_line.split("-", 1)[1].replace(".txt", "").strip()

    lines = [
        "// Generated by engine/fold/make_fold_table.py from the Unicode Character Database",
        "// (%s); do not edit. %d blocks of %d values." % (version, len(blocks), BLOCK),
        '#include "Fold.h"',
        "",
        "namespace verbalint::fold_detail {",
        "",
        "static_assert(kBlockShift == %d);" % BLOCK_SHIFT,
        "const std::uint16_t kBlockOf[%d] = {" % len(stage1),
    ]
    for i in range(0, len(stage1), 16):
        lines.append("    " + ", ".join(str(x) for x in stage1[i:i + 16]) + ",")
    lines.append("};")
    lines.append("const std::uint32_t kValues[%d] = {" % len(stage2))
    for i in range(0, len(stage2), 8):
        lines.append("    " + ", ".join("0x%08X" % x for x in stage2[i:i + 8]) + ",")
    lines.append("};")
    lines.append("")
    lines.append("}  // namespace verbalint::fold_detail")
    text = "\n".join(lines) + "\n"
    # Only a changed table touches the file, so that a rerun rebuilds nothing.
    try:
        with open(output, encoding="utf-8") as f:
            if f.read() == text:
                return
    except OSError:
        pass
    tmp = output + ".tmp"
    with open(tmp, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)
    os.replace(tmp, output)


if __name__ == "__main__":
    main()
