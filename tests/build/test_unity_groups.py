#!/usr/bin/env python3
"""Checks that cmake/unity_groups.py never merges files that would mean
something else together than apart."""
import importlib.util
import os
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
spec = importlib.util.spec_from_file_location('unity_groups', os.path.join(HERE, '..', '..', 'cmake', 'unity_groups.py'))
unity_groups = importlib.util.module_from_spec(spec)
spec.loader.exec_module(unity_groups)


def group_of(files, batch=8):
    """Runs the script on files {name: text}; returns {name: group}."""
    with tempfile.TemporaryDirectory() as root:
        paths = []
        for name, text in files.items():
            path = os.path.join(root, name)
            with open(path, 'w', encoding='utf-8') as f:
                f.write(text)
            paths.append(path)
        out = os.path.join(root, 'groups.cmake')
        sys.argv = ['unity_groups.py', out, str(batch)] + paths
        unity_groups.main()
        groups = {}
        with open(out, encoding='utf-8') as f:
            for line in f:
                if 'UNITY_GROUP' in line:
                    path = line.split('"')[1]
                    groups[os.path.basename(path)] = line.split('"')[3]
        return groups


class LocalNames(unittest.TestCase):
    CASES = [
        ('anonymous constant', 'namespace {\nconstexpr char kTag[] = "[A]";\n}\n', {'kTag'}),
        ('static function', 'static QString label(int n) { return {}; }\n', {'label'}),
        ('anonymous struct', 'namespace {\nstruct LaterDeleter {\n void operator()(QObject *o) const;\n};\n}\n',
         {'LaterDeleter'}),
        ('class with a base', 'namespace {\nclass Glyph : public QWidget\n{\n};\n}\n', {'Glyph'}),
        ('using declaration', 'using CycleParts::rgba;\n', {'rgba'}),
        ('alias', 'namespace {\nusing ReplyPtr = std::unique_ptr<QNetworkReply>;\n}\n', {'ReplyPtr'}),
        ('template function', 'namespace {\ntemplate<typename T>\nT orNull(const T &t) { return t; }\n}\n', {'orNull'}),
        ('macro', '#define WS "[ ]"\n', {'WS'}),
        ('member definitions are not file-local', 'QString Board::title() const\n{\n return kTitle;\n}\n', set()),
        ('forward declarations are not definitions', 'class QWidget;\nstruct Task;\n', set()),
        ('names inside bodies do not count', 'void Board::f()\n{\n  const int kTag = 2;\n  auto s = [] {};\n}\n', set()),
        ('strings and comments do not count', '// static int hidden();\nconst char *t = "namespace { int x; }";\n', {'t'}),
    ]

    def test_cases(self):
        for name, text, expected in self.CASES:
            with self.subTest(name):
                self.assertEqual(unity_groups.local_names(text), expected)


class Groups(unittest.TestCase):
    def test_files_sharing_a_local_name_are_kept_apart(self):
        files = {'a%d.cpp' % i: 'namespace {\nconstexpr char kTag[] = "[%d]";\n}\n' % i for i in range(5)}
        files.update({'b%d.cpp' % i: 'int b%d() { return 0; }\n' % i for i in range(10)})
        groups = group_of(files, batch=8)
        tagged = [groups['a%d.cpp' % i] for i in range(5)]
        self.assertEqual(len(set(tagged)), 5)
        self.assertEqual(set(groups), set(files))

    def test_overloads_of_one_name_are_kept_apart(self):
        # Different signatures would not clash: a call could quietly pick the other file's one.
        groups = group_of({'a.cpp': 'static QString rgba(const QColor &c, qreal a) { return {}; }\n',
                           'b.cpp': 'static QString rgba(QColor c, int a) { return {}; }\n'})
        self.assertNotEqual(groups['a.cpp'], groups['b.cpp'])

    def test_files_that_leak_names_stand_alone(self):
        leaky = {
            'x11.cpp': '#include <QUrl>\n#include <X11/Xlib.h>\n',
            'macro.cpp': '#define WS "[ ]"\nstatic int w() { return 0; }\n',
            'opened.cpp': 'using namespace BubbleGeometry;\n',
        }
        files = dict(leaky)
        files.update({'f%d.cpp' % i: 'int f%d() { return 0; }\n' % i for i in range(6)})
        files['tidy.cpp'] = '#define INNER "x"\nstatic int t() { return 0; }\n#undef INNER\nusing namespace std::chrono_literals;\n'
        groups = group_of(files, batch=8)
        for name in leaky:
            with self.subTest(name):
                self.assertEqual(list(groups.values()).count(groups[name]), 1)
        self.assertGreater(list(groups.values()).count(groups['tidy.cpp']), 1)

    def test_groups_hold_at_most_the_batch(self):
        groups = group_of({'f%02d.cpp' % i: 'int f%d() { return 0; }\n' % i for i in range(20)}, batch=8)
        sizes = [list(groups.values()).count(g) for g in set(groups.values())]
        self.assertLessEqual(max(sizes), 8)
        self.assertEqual(sum(sizes), 20)


if __name__ == '__main__':
    unittest.main()
