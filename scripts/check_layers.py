#!/usr/bin/env python3
"""The layer check of the source tree.

Reads every #include "..." under source_files/ and checks it against the order written in
source_files/layers.txt: a file may include its own unit and the units of earlier layers;
units of one layer do not include each other. A unit is a library (kri, ddf, ...) or a folder
of the engine (morv/core, morv/world, ...). A module is a .cc/.h pair; A uses B when one of
A's files includes one of B's. The check also fails on a circle of modules (modules that reach
each other through includes) larger than the bound the order file states.

It prints every include against the order that the file does not list as an exception, the
exceptions that no longer happen, and the largest circle.

Usage: check_layers.py [SOURCE_DIR]   (default: the source_files next to this script)
Exit status 0 when the tree keeps the order, 1 when it does not, 2 on a bad order file.
"""

import collections
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SOURCE_SUFFIXES = ('.h', '.cc', '.c', '.cpp')


def ReadOrder(path):
    """Layers (lists of units, foundation first), the circle bound and the exceptions."""
    layers, exceptions, bound = [], {}, None
    for number, raw in enumerate(open(path, encoding='utf-8'), 1):
        line = raw.split('#', 1)[0].strip()
        if not line:
            continue
        key, _, rest = line.partition(':')
        key, rest = key.strip(), rest.strip()
        if key == 'layer':
            units, _, _ = rest.partition('--')
            layers.append(units.split())
        elif key == 'circle bound':
            bound = int(rest)
        elif key == 'exception':
            arrow, _, reason = rest.partition('--')
            parts = arrow.split('->')
            if len(parts) != 2 or not reason.strip():
                sys.exit(f'{path}:{number}: an exception is "FILE -> INCLUDED -- reason"')
            exceptions[(parts[0].strip(), parts[1].strip())] = number
        else:
            sys.exit(f'{path}:{number}: unknown line "{line}"')
    if not layers or bound is None:
        sys.exit(f'{path}: needs "layer:" lines and a "circle bound:" line')
    return layers, bound, exceptions


def UnitOf(path):
    parts = path.split('/')
    if parts[0] == 'morv' and len(parts) > 2:
        return 'morv/' + parts[1]
    return parts[0]


def ListIncludes(source_dir):
    """(file, included file) for every quoted include that names a file of the tree."""
    files = []
    for directory, _, names in os.walk(source_dir):
        for name in names:
            if name.endswith(SOURCE_SUFFIXES):
                files.append(os.path.relpath(os.path.join(directory, name), source_dir))
    known = set(files)
    includes = []
    for path in sorted(files):
        with open(os.path.join(source_dir, path), encoding='utf-8', errors='replace') as text:
            for line in text:
                match = INCLUDE.match(line)
                if not match:
                    continue
                target = match.group(1)
                if target not in known:
                    target = os.path.normpath(os.path.join(os.path.dirname(path), target))
                if target in known:
                    includes.append((path, target))
    return files, includes


def FindCircles(modules, uses):
    """The strongly connected components of the module graph (iterative Tarjan)."""
    index, low, on_stack, stack, circles = {}, {}, set(), [], []
    counter = 0
    for root in sorted(modules):
        if root in index:
            continue
        work = [(root, iter(sorted(uses[root])))]
        index[root] = low[root] = counter
        counter += 1
        stack.append(root)
        on_stack.add(root)
        while work:
            node, successors = work[-1]
            advanced = False
            for successor in successors:
                if successor not in index:
                    index[successor] = low[successor] = counter
                    counter += 1
                    stack.append(successor)
                    on_stack.add(successor)
                    work.append((successor, iter(sorted(uses[successor]))))
                    advanced = True
                    break
                if successor in on_stack:
                    low[node] = min(low[node], index[successor])
            if advanced:
                continue
            work.pop()
            if work:
                parent = work[-1][0]
                low[parent] = min(low[parent], low[node])
            if low[node] == index[node]:
                circle = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    circle.append(member)
                    if member == node:
                        break
                circles.append(sorted(circle))
    return circles


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    source_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, '..', 'source_files')
    order_path = os.path.join(source_dir, 'layers.txt')
    layers, bound, exceptions = ReadOrder(order_path)
    level = {unit: height for height, units in enumerate(layers) for unit in units}

    files, includes = ListIncludes(source_dir)
    status = 0
    unplaced = sorted({UnitOf(path) for path in files} - set(level))
    for unit in unplaced:
        print(f'{unit}: a unit of the tree that layers.txt does not place')
        status = 1

    against, seen_exceptions = [], set()
    for path, target in includes:
        source_unit, target_unit = UnitOf(path), UnitOf(target)
        if source_unit == target_unit or source_unit not in level or target_unit not in level:
            continue
        if level[target_unit] < level[source_unit]:
            continue
        if (path, target) in exceptions:
            seen_exceptions.add((path, target))
            continue
        against.append((path, target, source_unit, target_unit))
    if against:
        status = 1
        print(f'{len(against)} includes against the order (file -> included: unit -> unit):')
        arrows = collections.Counter((s, t) for _, _, s, t in against)
        for (source_unit, target_unit), count in sorted(arrows.items()):
            print(f'  {source_unit} -> {target_unit}: {count}')
        for path, target, _, _ in against:
            print(f'  {path} -> {target}')
    for stale in sorted(set(exceptions) - seen_exceptions):
        print(f'layers.txt:{exceptions[stale]}: exception {stale[0]} -> {stale[1]} no longer '
              'happens; drop it')
        status = 1

    def ModuleOf(path):
        return os.path.splitext(path)[0]

    modules = {ModuleOf(path) for path in files}
    uses = collections.defaultdict(set)
    for path, target in includes:
        if ModuleOf(path) != ModuleOf(target):
            uses[ModuleOf(path)].add(ModuleOf(target))
    circles = sorted(FindCircles(modules, uses), key=len, reverse=True)
    largest = circles[0] if circles else []
    print(f'{len(modules)} modules; the largest circle has {len(largest)} '
          f'(bound {bound}):')
    if len(largest) > 1:
        print('  ' + ' '.join(largest))
    if len(largest) > bound:
        status = 1
    print('layer check ' + ('passed' if status == 0 else 'FAILED'))
    return status


if __name__ == '__main__':
    sys.exit(main())
