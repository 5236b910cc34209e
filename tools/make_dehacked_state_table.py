#!/usr/bin/env python3
"""Expands the compact state list (tools/dehacked_states.txt) into the converter's state
table source (source_files/dehacked/deh_state_table.inc).

Each line of the list is "FIRST SPRITE TOKEN...": FIRST is the number of its first state,
each token one state LETTER[*]TICS[:ACTION][>NEXT] ('*' bright, NEXT defaulting to the
state after it), and a token "@SPRT" changes the sprite for the tokens after it.

    make_dehacked_state_table.py LIST OUTPUT
"""
import re
import sys

TOKEN = re.compile(r"^([A-Z\[\\\]^])(\*?)(-?\d+)(?::(\w+))?(?:>(\d+))?$")


def expand(path):
    rows = []
    for line_number, line in enumerate(open(path), 1):
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        words = line.split()
        first, sprite = int(words[0]), words[1]
        if first != len(rows):
            sys.exit("%s:%d: block starts at %d, expected %d" % (path, line_number, first,
                                                                 len(rows)))
        for word in words[2:]:
            if word.startswith("@"):
                sprite = word[1:]
                continue
            match = TOKEN.match(word)
            if not match:
                sys.exit("%s:%d: bad token %s" % (path, line_number, word))
            letter, bright, tics, action, next_state = match.groups()
            number = len(rows)
            rows.append((sprite, letter, 1 if bright else 0, int(tics), action or "NULL",
                         int(next_state) if next_state is not None else number + 1))
    return rows


def main():
    rows = expand(sys.argv[1])
    if len(rows) != 1076:
        sys.exit("%d states, expected 1076" % len(rows))
    with open(sys.argv[2], "w") as out:
        out.write("// The served game's 1076 states: sprite, frame letter, bright, tics, action,\n"
                  "// next. Written by tools/make_dehacked_state_table.py from\n"
                  "// tools/dehacked_states.txt.\n// clang-format off\n")
        for number, (sprite, letter, bright, tics, action, next_state) in enumerate(rows):
            letter_text = "'\\\\'" if letter == "\\" else "'%s'" % letter
            out.write('    {"%s", %s, %d, %d, kA_%s, %d},  // %d\n' %
                      (sprite, letter_text, bright, tics, action, next_state, number))
        out.write("// clang-format on\n")


if __name__ == "__main__":
    main()
