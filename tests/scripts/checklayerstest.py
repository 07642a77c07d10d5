#!/usr/bin/env python3
"""scripts/check-layers on a small tree: each row plants one change and names what is reported."""
import contextlib
import importlib.machinery
import importlib.util
import io
import os
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'scripts', 'check-layers')
loader = importlib.machinery.SourceFileLoader('check_layers', SCRIPT)
spec = importlib.util.spec_from_loader('check_layers', loader)
check = importlib.util.module_from_spec(spec)
loader.exec_module(check)

# platform < options < connectivity, each with a window library above its core.
TREE = {
    'src/CMakeLists.txt': 'vel_subdirs(platform options connectivity)\n',
    'src/platform/CMakeLists.txt': 'vel_core_library(vel_platform SOURCES paths.cpp)\n',
    'src/platform/paths.cpp': '#include "platform/paths.h"\n',
    'src/platform/paths.h': '',
    'src/options/CMakeLists.txt': 'vel_core_library(vel_options\n  SOURCES inifile.cpp\n  LIBS vel_platform)\n',
    'src/options/inifile.cpp': '#include "options/inifile.h"\n#include "platform/paths.h"\n',
    'src/options/inifile.h': '',
    'src/options/ui/CMakeLists.txt': 'add_library(vel_options_ui STATIC speededit.cpp)\n'
                                     'target_link_libraries(vel_options_ui PUBLIC Qt6::Widgets vel_options)\n',
    'src/options/ui/speededit.cpp': '#include "options/ui/speededit.h"\n#include "options/inifile.h"\n',
    'src/options/ui/speededit.h': '',
    'src/connectivity/CMakeLists.txt': 'vel_core_library(vel_connectivity SOURCES trenddata.cpp LIBS vel_options)\n',
    'src/connectivity/trenddata.cpp': '#include "connectivity/trenddata.h"\n',
    'src/connectivity/trenddata.h': '',
    'src/connectivity/ui/CMakeLists.txt': 'add_library(vel_connectivity_ui STATIC itmwnd.cpp)\n'
                                          'target_link_libraries(vel_connectivity_ui PUBLIC vel_connectivity vel_options_ui)\n',
    'src/connectivity/ui/itmwnd.cpp': '#include "options/ui/speededit.h"\n#include "platform/paths.h"\n',
    'src/app/CMakeLists.txt': 'add_executable(velmdi main.cpp)\ntarget_link_libraries(velmdi PRIVATE vel_connectivity_ui)\n',
    'src/app/main.cpp': '#include "connectivity/ui/itmwnd.h"\n',
    'src/connectivity/ui/itmwnd.h': '',
}

# (what, {file: new text}, the lines reported)
ROWS = [
    ('windows link and include the windows of a lower layer', {}, []),
    ('windows link the windows of a higher layer',
     {'src/options/ui/CMakeLists.txt': 'add_library(vel_options_ui STATIC speededit.cpp)\n'
                                       'target_link_libraries(vel_options_ui PUBLIC vel_options vel_connectivity_ui)\n'},
     ['vel_options_ui (options) links vel_connectivity_ui (connectivity), a higher layer']),
    ('a core library links windows',
     {'src/connectivity/CMakeLists.txt': 'vel_core_library(vel_connectivity SOURCES trenddata.cpp LIBS vel_options_ui)\n'},
     ['vel_connectivity: a core library links the window library vel_options_ui']),
    ('a core library links a higher layer',
     {'src/options/CMakeLists.txt': 'vel_core_library(vel_options SOURCES inifile.cpp LIBS vel_platform vel_connectivity)\n'},
     ['vel_options (options) links vel_connectivity (connectivity), a higher layer']),
    ('an upward include',
     {'src/options/inifile.cpp': '#include "options/inifile.h"\n#include "connectivity/trenddata.h"\n'},
     ['src/options/inifile.cpp (vel_options) includes connectivity/trenddata.h (vel_connectivity), '
      'which it does not link']),
    ('a core file includes the windows above it',
     {'src/options/inifile.h': '#include "options/ui/speededit.h"\n'},
     ['src/options/inifile.h (vel_options) includes options/ui/speededit.h (vel_options_ui), which it does not link']),
    ('a header the program does not have is not judged', {'src/options/inifile.h': '#include "options/generated.h"\n'}, []),
]


class CheckLayersTest(unittest.TestCase):
    def test_rows(self):
        for what, changes, expected in ROWS:
            with self.subTest(what), tempfile.TemporaryDirectory() as root:
                for path, text in {**TREE, **changes}.items():
                    os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
                    with open(os.path.join(root, path), 'w') as f:
                        f.write(text)
                out = io.StringIO()
                with contextlib.redirect_stdout(out):
                    bad = check.check(root)
                self.assertEqual(out.getvalue().splitlines(), expected)
                self.assertEqual(bad, len(expected))


if __name__ == '__main__':
    unittest.main()
