#!/bin/bash
# Shared pieces of the DeHackEd program tests, sourced (not run) after program_checks.sh:
# the converter's text table as the tests read it from its source ($work/table.txt),
# read_patch (a patch's sections and [STRINGS] values by the test's own rules), write_hud
# (a HUD script that prints language entries and the map title) and expected_entries. A test
# without the three Freedoom IWADs is skipped here.

wads=/usr/share/games/doom
for name in freedoom1 freedoom2 freedm; do
    if [ ! -f "$wads/$name.wad" ]; then
        echo "SKIP: $wads/$name.wad is not installed"
        exit 0
    fi
done


# The converter's text table as (mnemonic, entry name) pairs, read from its source, and the
# other spellings it takes for a mnemonic, each with its mnemonic's entry name.
python3 - "$source/source_files/dehacked/deh_text_table.inc" \
    "$source/source_files/dehacked/deh_text.cc" > "$work/table.txt" <<'PYTHON'
import re, sys
text = open(sys.argv[1]).read()
entries = {}
for entry, mnemonic in re.findall(r'"([A-Za-z0-9_]+)", "([A-Z0-9_]+)", -?\d+\}', text):
    print(mnemonic, entry)
    entries.setdefault(mnemonic, entry)
aliases = re.search(r'kMnemonicAliases\[\] = \{(.*?)\};', open(sys.argv[2]).read(), re.S).group(1)
for alias, mnemonic in re.findall(r'\{"([A-Z0-9_]+)", "([A-Z0-9_]+)"\}', aliases):
    print(alias, entries[mnemonic])
PYTHON

# The lump read by the test's own rules: "section NAME count fields" lines for the numbered
# sections, "frame NUMBER" for each Frame header, and "string MNEMONIC VALUE" for each
# [STRINGS] line, continuations joined and line feeds written as \n.
read_patch() {
    python3 - "$1" <<'PYTHON'
import re, sys
lines = open(sys.argv[1], "rb").read().decode("latin-1").replace("\r\n", "\n").split("\n")
sections, fields, current, strings, frames = {}, {}, None, [], []
i = 0
while i < len(lines):
    line = lines[i]
    i += 1
    if line == "" or line.startswith("#"):
        continue
    header = re.match(r"^(Thing|Frame|Pointer|Weapon|Ammo|Misc|Sound|Cheat)\s+(\d+)", line)
    if header and "=" not in line:
        current = header.group(1)
        if current == "Frame":
            frames.append(int(header.group(2)))
        sections[current] = sections.get(current, 0) + 1
        continue
    if line.startswith("["):
        current = line.split("]")[0] + "]"
        continue
    if current == "[STRINGS]" and "=" in line:
        name, value = line.rstrip().split("=", 1)
        value = value.lstrip()
        while value.endswith("\\"):
            value = value[:-1]
            while lines[i].startswith("#"):
                i += 1
            more = lines[i].strip()
            i += 1
            if more == "":
                break
            value += more
        strings.append((name.strip(), value.replace("\\n", "\n")))
    elif current in sections and "=" in line:
        fields[current] = fields.get(current, 0) + 1
for name in sorted(sections):
    print("section", name, sections[name], fields.get(name, 0))
for number in frames:
    print("frame", number)
for name, value in strings:
    print("string", name, value.replace("\n", "\\n"))
PYTHON
}

# A HUD script that keeps the shipped HUD and prints, once, the language entries it is
# given and the map title.
write_hud() {  # lua file, entry names...
    local out=$1
    shift
    {
        echo 'local shipped_draw_all = draw_all'
        echo 'local done = false'
        echo 'local names = {'
        for entry in "$@"; do echo "  \"$entry\","; done
        echo '}'
        cat <<'LUA'
function draw_all()
    shipped_draw_all()
    if done then return end
    done = true
    for _, name in ipairs(names) do
        local text = string.gsub(hud.lookup_LDF(name), "\n", "\\n")
        sys.print("LDF " .. name .. "=" .. text)
    end
    sys.print("TITLE " .. hud.map_title())
end
LUA
    } > "$out"
}

# "ENTRY VALUE" for each language entry a patch's [STRINGS] lines replace, as the game must
# end up with it: the patch's last value of a mnemonic, the table's last mnemonic of an entry.
expected_entries() {  # facts file
    python3 - "$work/table.txt" "$1" <<'PYTHON'
import sys
table = [line.split() for line in open(sys.argv[1])]
values = {}
for line in open(sys.argv[2]):
    words = line.rstrip("\n").split(" ", 2)
    if words[0] == "string":
        values[words[1].upper()] = words[2] if len(words) > 2 else ""
entries = {}
for mnemonic, entry in table:
    if mnemonic in values:
        entries[entry] = values[mnemonic]
for entry, value in entries.items():
    print(entry, value)
PYTHON
}

