#!/usr/bin/env python3
"""scripts/check-type-names on small trees: each row is two files and whether they clash."""
import importlib.machinery
import importlib.util
import os
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'scripts', 'check-type-names')
loader = importlib.machinery.SourceFileLoader('check_type_names', SCRIPT)
spec = importlib.util.spec_from_loader('check_type_names', loader)
check = importlib.util.module_from_spec(spec)
loader.exec_module(check)

# (what, first file, second file, the name reported or None)
ROWS = [
    ('a QObject class and a plain struct of one name in two libraries',
     'class TFtpJob : public QObject\n{\n    Q_OBJECT\npublic:\n    ~TFtpJob() override;\n};\n',
     'struct TFtpJob\n{\n    QString Caption;\n};\n', 'TFtpJob'),
    ('two enums', 'enum class TKind { A, B };\n', 'enum TKind : int { C };\n', 'TKind'),
    ('a class template and a class', 'template <typename T>\nclass TBox { T v; };\n',
     'class TBox final {};\n', 'TBox'),
    ('one named namespace', 'namespace vel { struct TRow {}; }\n',
     'namespace vel {\nnamespace {\nint x;\n}\nstruct TRow { int a; };\n}\n', 'vel::TRow'),
    ('extern "C" hides nothing', 'extern "C" {\nstruct TCall { int a; };\n}\n', 'struct TCall {};\n', 'TCall'),
    ('anonymous namespaces', 'namespace {\nstruct TRow {};\n}\n', 'namespace {\nstruct TRow { int a; };\n}\n', None),
    ('one anonymous, one not', 'namespace {\nstruct TRow {};\n}\n', 'struct TRow { int a; };\n', None),
    ('different namespaces', 'namespace a { struct TRow {}; }\n', 'namespace b { struct TRow {}; }\n', None),
    ('nested in classes', 'class TA\n{\n    struct TRow {};\n};\n', 'class TB\n{\n    struct TRow { int a; };\n};\n', None),
    ('inside a function', 'void f()\n{\n    struct TRow {};\n}\n', 'int g() { struct TRow { int a; }; return 0; }\n', None),
    ('declared, defined once', 'class TRow;\nstruct TOther;\n', 'class TRow {};\n', None),
    ('a specialisation', 'template <> struct std::hash<TRow> {};\n', 'struct TRow {};\n', None),
    ('a member defined outside its class', 'struct TA::TRow {};\n', 'struct TRow {};\n', None),
    ('comments, strings and macros', '// struct TRow {\nconst char *s = "struct TRow {";\n#define X struct TRow {\n',
     'struct TRow {};\n', None),
]


class CheckTypeNamesTest(unittest.TestCase):
    def test_rows(self):
        for what, first, second, name in ROWS:
            with self.subTest(what), tempfile.TemporaryDirectory() as root:
                for lib, text in (('transfer', first), ('ftpclient', second)):
                    os.makedirs(os.path.join(root, 'src', lib))
                    with open(os.path.join(root, 'src', lib, 'types.h'), 'w') as f:
                        f.write(text)
                found = check.clashes(root, ['src'])
                expected = {name: ['src/ftpclient/types.h', 'src/transfer/types.h']} if name else {}
                self.assertEqual(found, expected)


if __name__ == '__main__':
    unittest.main()
