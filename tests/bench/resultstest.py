#!/usr/bin/env python3
"""bench/results.py: a benchmark's new figures replace its table only, ratios are our time over
the peer's (rates inverted), a benchmark that printed nothing keeps its table, and the chart is
drawn."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

RESULTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'bench', 'results.py')

OLD = """# Benchmark results

## http — 1 GiB over loopback

| measure | ours | peer | peer's | our time / peer's | date | machine |
|---|---:|---|---:|---:|---|---|
| wall | — | curl | — | 0.64 | 2026-12-01 | old machine |

## links — 50 MB pages

| measure | ours | peer | peer's | our time / peer's | date | machine |
|---|---:|---|---:|---:|---|---|
| all "<" | 124 MB/s | grep -c | 35 MB/s | 0.28 | 2026-12-01 | old machine |
"""


class Rewrite(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp()
        self.md = os.path.join(self.dir, 'RESULTS.md')
        with open(self.md, 'w') as f:
            f.write(OLD)

    def tearDown(self):
        shutil.rmtree(self.dir)

    def run_with(self, **outputs):
        args = [sys.executable, RESULTS, self.md]
        for name, text in outputs.items():
            path = os.path.join(self.dir, name + '.out')
            with open(path, 'w') as f:
                f.write(text)
            args += [name, path]
        subprocess.run(args, check=True, capture_output=True)
        with open(self.md) as f:
            return f.read()

    def table(self, text, name):
        part = text.split('## ' + name, 1)[1].split('\n## ', 1)[0]
        return [l for l in part.splitlines() if l.startswith('| ') and not l.startswith('| measure')]

    def test_new_figures_replace_only_their_table(self):
        text = self.run_with(links='page table\nresult: ordinary links | 27.0 MB/s | grep -c | 154.0 MB/s\n'
                                   'result: one endless tag | 38.0 MB/s | grep -c | 38.0 MB/s\n',
                             queue='result: save | 0.300 s\n')
        links = self.table(text, 'links')
        self.assertEqual(len(links), 2)
        cells = [c.strip() for c in links[0].strip('|').split('|')]
        self.assertEqual(cells[:5], ['ordinary links', '27.0 MB/s', 'grep -c', '154.0 MB/s', '5.70'])
        self.assertNotEqual(cells[5], '2026-12-01')
        self.assertIn('## links — 50 MB pages', text)            # the title stays
        self.assertEqual(self.table(text, 'http'), self.table(OLD, 'http'))
        self.assertEqual([c.strip() for c in self.table(text, 'queue')[0].strip('|').split('|')][:5],
                         ['save', '0.300 s', '—', '—', '—'])
        self.assertTrue(os.path.exists(os.path.join(self.dir, 'results.svg')) or not shutil.which('gnuplot'))

    def test_times_give_our_share_of_the_peers(self):
        text = self.run_with(http='result: wall | 1.50 s | curl | 3.00 s\n')
        self.assertIn('| wall | 1.50 s | curl | 3.00 s | 0.50 |', text)

    def test_a_benchmark_without_result_lines_keeps_its_table(self):
        text = self.run_with(http='crashed before its figures\n')
        self.assertEqual(self.table(text, 'http'), self.table(OLD, 'http'))


if __name__ == '__main__':
    unittest.main()
