"""vqrc: string tables in Windows-1252 blocks of 16, file resources, languages, the version block,
the generated directory and the refusals."""

import os
import struct
import tempfile
import unittest

import tool_loader

vqrc = tool_loader.load('vqrc')


def compile_rc(script, files=None):
    """Compiles the script with the given files (name -> bytes) in its search folder."""
    with tempfile.TemporaryDirectory() as folder:
        for name, data in (files or {}).items():
            with open(os.path.join(folder, name), 'wb') as f:
                f.write(data)
        compiler = vqrc.Compiler([folder])
        compiler.compile(script)
        return compiler


def strings_of(block):
    """The 16 counted strings of a string-table block."""
    texts, at = [], 0
    for _ in range(16):
        (length,) = struct.unpack_from('<H', block, at)
        texts.append(block[at + 2:at + 2 + length])
        at += 2 + length
    assert at == len(block)
    return texts


class StringTables(unittest.TestCase):
    def test_strings_stand_in_blocks_of_sixteen_in_windows_1252(self):
        compiler = compile_rc('#include "resource.h"\n'
                              'STRINGTABLE\nBEGIN\n'
                              '  IDS_INVALID_VALUE "Fehler im Feld >%s< der Wert >%s< ist ungültig!"\n'
                              '  17, "second block"\n'
                              'END\n',
                              {'resource.h': b'#define IDS_INVALID_VALUE 4 // the message\n'})
        blocks = {(kind, name): data for kind, name, _, data in compiler.resources}
        self.assertEqual(sorted(blocks), [(6, 1), (6, 2)], 'string n stands in block n / 16 + 1')
        first = strings_of(blocks[(6, 1)])
        self.assertEqual(first[4], 'Fehler im Feld >%s< der Wert >%s< ist ungültig!'.encode('cp1252'))
        self.assertIn(b'\xfc', first[4])
        self.assertEqual([t for i, t in enumerate(first) if i != 4], [b''] * 15)
        self.assertEqual(strings_of(blocks[(6, 2)])[1], b'second block')

    def test_languages_apply_to_what_follows_them(self):
        compiler = compile_rc('LANGUAGE LANG_GERMAN, SUBLANG_GERMAN\n'
                              'STRINGTABLE BEGIN 1 "de" END\n'
                              'STRINGTABLE LANGUAGE LANG_ENGLISH, SUBLANG_ENGLISH_US BEGIN 1 "en" END\n'
                              '203 RCDATA "a.dtd"\n',
                              {'a.dtd': b'<!ELEMENT A EMPTY>'})
        languages = sorted((kind, language) for kind, _, language, _ in compiler.resources)
        self.assertEqual(languages, [(6, 0x0407), (6, 0x0409), (10, 0x0407)])


class FileResources(unittest.TestCase):
    def test_files_are_taken_whole_with_their_type_and_name(self):
        compiler = compile_rc('/* the DTDs */\n203 RCDATA "a.dtd"\nMANIFEST 24 "app.manifest"\n'
                              'NAMED CUSTOM DISCARDABLE "a.dtd"\n',
                              {'a.dtd': b'<!ELEMENT A EMPTY>', 'app.manifest': b'<assembly/>'})
        self.assertEqual([(kind, name, data) for kind, name, _, data in compiler.resources], [
            (10, 203, b'<!ELEMENT A EMPTY>'),
            (24, 'MANIFEST', b'<assembly/>'),
            ('CUSTOM', 'NAMED', b'<!ELEMENT A EMPTY>'),
        ])
        self.assertEqual(len(compiler.dependencies), 3)


class VersionInfo(unittest.TestCase):
    def test_version_block_nests_its_nodes_with_their_lengths(self):
        compiler = compile_rc('1 VERSIONINFO\n FILEVERSION 2,1,0,7\n PRODUCTVERSION 2,1\n FILETYPE VFT_DLL\n'
                              'BEGIN\n BLOCK "StringFileInfo"\n BEGIN\n  BLOCK "040704b0"\n  BEGIN\n'
                              '   VALUE "FileDescription", "Komponente"\n  END\n END\n'
                              ' BLOCK "VarFileInfo"\n BEGIN\n  VALUE "Translation", 0x407, 1200\n END\nEND\n')
        ((kind, name, _, data),) = compiler.resources
        self.assertEqual((kind, name), (16, 1))
        length, value_length, text = struct.unpack_from('<HHH', data)
        self.assertEqual((length, value_length, text), (len(data), 52, 0))
        self.assertEqual(data[6:6 + 32], 'VS_VERSION_INFO\0'.encode('utf-16-le'))
        fixed = struct.unpack_from('<13I', data, 40)
        self.assertEqual(fixed[0], 0xFEEF04BD)
        self.assertEqual(fixed[2:6], ((2 << 16) | 1, 7, (2 << 16) | 1, 0))
        self.assertEqual(fixed[9], 2, 'the file type')
        self.assertIn('Komponente\0'.encode('utf-16-le'), data)
        self.assertIn(struct.pack('<HH', 0x407, 1200), data)


class Directory(unittest.TestCase):
    def test_generated_source_lists_every_resource_with_its_size(self):
        compiler = compile_rc('203 RCDATA "a.dtd"\n', {'a.dtd': b'AB'})
        source = vqrc.emit(compiler.resources, 'test.rc')
        self.assertIn('kResource0[] = {\n    65, 66, 0};', source, 'one NUL after the data, outside its size')
        self.assertIn('{nullptr, 10u, nullptr, 203u, 0u, kResource0, 2ul},', source)
        self.assertIn('kVqResourceDirectoryVersion, 1u, kEntries};', source)


class Refusals(unittest.TestCase):
    def test_scripts_that_cannot_be_compiled_name_their_fault(self):
        cases = [
            ('a text outside Windows-1252', 'STRINGTABLE BEGIN 1 "\u20ac\u4e2d" END', 'Windows-1252 cannot hold'),
            ('a string defined twice', 'STRINGTABLE BEGIN 1 "a" 1 "b" END', 'defined twice'),
            ('a missing file', '203 RCDATA "missing.dtd"', 'not found'),
            ('an unknown version statement', '1 VERSIONINFO FILEDATE 1 BEGIN END', 'unknown VERSIONINFO'),
            ('an unclosed table', 'STRINGTABLE BEGIN 1 "a"', 'end of script'),
            ('an undefined name as a number', 'STRINGTABLE BEGIN IDS_UNKNOWN "a" END', 'expected a number'),
        ]
        for name, script, reason in cases:
            with self.subTest(name):
                with self.assertRaises(vqrc.RcError) as raised:
                    compile_rc(script)
                self.assertIn(reason, str(raised.exception))


if __name__ == '__main__':
    unittest.main()
