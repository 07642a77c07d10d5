#!/usr/bin/env python3
"""Rewrites bench/RESULTS.md and its chart from the figures the benchmarks print.

Every benchmark prints, besides its own report, one line per figure:

    result: MEASURE | OURS UNIT | PEER | PEER'S UNIT

(the peer part left out when nothing else measures the same). scripts/bench feeds each
benchmark's output here under the benchmark's name; its table in RESULTS.md is replaced by the
new rows with today's date and this machine, the other tables stay as they are, and the chart
(results.svg, drawn by gnuplot) shows for every row with a peer our time as a share of the
peer's.

Usage: results.py RESULTS.md NAME OUTPUT-FILE [NAME OUTPUT-FILE ...]
"""
import datetime
import os
import platform
import re
import subprocess
import sys

HEADER = '| measure | ours | peer | peer\'s | our time / peer\'s | date | machine |'
RULE = '|---|---:|---|---:|---:|---|---|'
RESULT = re.compile(r'^result:\s*(.*)$')
INTRO = """# Benchmark results

Written by `./scripts/bench` from the figures each benchmark prints (loopback, tmpfs, medians;
see each benchmark's `run` for what it does). A benchmark that is run again replaces its
table. The ratio is our time over the peer's, rates turned into times: below 1 we are faster.
Older rows were measured on a shared 2-core machine, where ratios swing with its load.

![our time as a share of each peer's](results.svg)
"""


def is_rate(value):
    return '/s' in value.split(' ', 1)[-1]


def number(value):
    return float(value.split()[0].replace(',', ''))


def ratio(ours, peer):
    """Our time over the peer's; rates (files/s, MB/s) are inverted into times."""
    a, b = number(ours), number(peer)
    if a <= 0 or b <= 0:
        return ''
    return '%.2f' % ((b / a) if is_rate(ours) else (a / b))


def machine():
    cpu = ''
    try:
        for line in open('/proc/cpuinfo'):
            if line.startswith('model name'):
                cpu = line.split(':', 1)[1].strip()
                break
    except OSError:
        pass
    load = os.getloadavg()[0]
    return '%s, %d cores, load %.1f' % (cpu or platform.machine(), os.cpu_count() or 0, load)


def parse_results(text):
    rows = []
    for line in text.splitlines():
        m = RESULT.match(line.strip())
        if not m:
            continue
        cells = [c.strip() for c in m.group(1).split('|')]
        measure, ours = cells[0], cells[1]
        peer, theirs = (cells[2], cells[3]) if len(cells) >= 4 else ('', '')
        rows.append([measure, ours, peer or '—', theirs or '—', ratio(ours, theirs) if theirs else '—'])
    return rows


def read_tables(path):
    """{name: (title line, [row cells])}, in file order."""
    tables = {}
    if not os.path.exists(path):
        return tables
    name = None
    for line in open(path, encoding='utf-8'):
        line = line.rstrip('\n')
        if line.startswith('## '):
            name = line[3:].split(' ', 1)[0]
            tables[name] = (line, [])
        elif name and line.startswith('| ') and line != HEADER:
            tables[name][1].append([c.strip() for c in line.strip('|').split('|')])
    return tables


def write(path, tables):
    out = [INTRO]
    for name, (title, rows) in tables.items():
        out.append(title)
        out.append('')
        out.append(HEADER)
        out.append(RULE)
        for r in rows:
            out.append('| ' + ' | '.join(r) + ' |')
        out.append('')
    with open(path, 'w', encoding='utf-8') as f:
        f.write('\n'.join(out))


def chart(path, tables):
    """results.svg beside RESULTS.md: one bar per row with a peer."""
    here = os.path.dirname(os.path.abspath(path))
    data = os.path.join(here, 'results.dat')
    bars = []
    for name, (_, rows) in tables.items():
        for r in rows:
            if len(r) >= 5 and re.match(r'^[0-9.]+$', r[4]):
                bars.append(('%s %s vs %s' % (name, r[0], r[2]), r[4]))
    with open(data, 'w', encoding='utf-8') as f:
        for label, value in bars:
            f.write('"%s" %s\n' % (label.replace('"', "'"), value))
    script = """
set terminal svg size 900,%d dynamic noenhanced font "sans,11" background "#ffffff"
set output '%s'
set style fill solid 0.8 border -1
set boxwidth 0.6
set yrange [%d:-1]
set xrange [0:*]
set ytics nomirror
set xtics nomirror
set grid xtics
set xlabel "our time / peer's time (below 1: we are faster)"
set arrow from 1, graph 0 to 1, graph 1 nohead lc rgb "#cc0000" dt 2
unset key
plot '%s' using ($2*0.5):0:($2*0.5):(0.3):yticlabels(1) with boxxyerror lc rgb "#3d8fd6"
""" % (120 + 22 * len(bars), os.path.join(here, 'results.svg'), len(bars), data)
    try:
        subprocess.run(['gnuplot'], input=script, text=True, check=True)
    except (OSError, subprocess.CalledProcessError) as e:
        print('results.py: no chart drawn: %s' % e, file=sys.stderr)
    finally:
        os.remove(data)


def main(argv):
    if len(argv) < 4 or len(argv) % 2:
        print(__doc__, file=sys.stderr)
        return 2
    path = argv[1]
    tables = read_tables(path)
    today = datetime.date.today().isoformat()
    where = machine()
    for name, output in zip(argv[2::2], argv[3::2]):
        rows = parse_results(open(output, encoding='utf-8', errors='replace').read())
        if not rows:
            print('results.py: %s printed no result lines; its table stays' % name, file=sys.stderr)
            continue
        title = tables.get(name, ('## ' + name, []))[0]
        tables[name] = (title, [r + [today, where] for r in rows])
    write(path, tables)
    chart(path, tables)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
