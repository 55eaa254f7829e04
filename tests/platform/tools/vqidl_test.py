"""vqidl: dispatch ids, the type library's rows, the header's declarations and the refusals."""

import os
import re
import tempfile
import unittest

import tool_loader

vqidl = tool_loader.load('vqidl')

GUID = '5A1E0C11-7B3D-4E2A-9C41-0D2F6B7A8E{:02X}'

# Two dual interfaces, the second extending the first, and a library with a creatable and a
# non-creatable class.
IDL = '''
import "oaidl.idl";
[object, uuid(%s), dual, oleautomation, helpstring("Test IFirst Interface")]
interface IFirst : IDispatch {
    HRESULT Load([in] BSTR name);
    [propput] HRESULT Name([in] BSTR value);
    [propget] HRESULT Name([out, retval] BSTR* value);
    [id(7)] HRESULT Explicit();
    HRESULT Last([in, optional, defaultvalue(3)] long count, [out, retval] long* total);
    [propget, id(DISPID_NEWENUM), restricted] HRESULT _NewEnum([out, retval] IUnknown** items);
};
[object, uuid(%s), dual, helpstring("Tab\tand \\\\ backslash")]
interface ISecond : IFirst {
    HRESULT Own([in] IFirst* other);
};
[uuid(%s), version(1.2), helpstring("Test Library")]
library TestLibrary {
    importlib("stdole2.tlb");
    [uuid(%s), helpstring("Test Class")]
    coclass Creatable { [default] interface ISecond; interface IFirst; };
    [uuid(%s), noncreatable]
    coclass Inner { interface IFirst; };
};
''' % (GUID.format(1), GUID.format(2), GUID.format(0), GUID.format(16), GUID.format(17))


def compile_idl(text, name='test.idl'):
    return vqidl.Compiler(vqidl.Parser(text, name).parse(), name)


def rows(typelib):
    """The type library's rows as lists of fields, with the escapes undone."""
    def unescape(field):
        return re.sub(r'\\(.)', lambda m: {'t': '\t', 'n': '\n'}.get(m.group(1), m.group(1)), field)
    return [[unescape(f) for f in line.split('\t')] for line in typelib.splitlines()]


def members_of(table, interface):
    """The member rows (name, dispid, invokekind, slot) under the interface's row."""
    result, inside = [], False
    for row in table:
        if row[0] == 'interface':
            inside = row[1] == interface
        elif row[0] == 'member' and inside:
            result.append((row[1], int(row[2]), int(row[3]), int(row[4])))
    return result


class TypeLibrary(unittest.TestCase):
    def setUp(self):
        self.table = rows(compile_idl(IDL).typelib())

    def test_dispatch_ids_count_the_methods_of_the_interface(self):
        # Load 0, the put and the get of Name 1 and 2 (the member takes the put's), Explicit 3, Last 4.
        # Slots follow IDispatch's seven methods.
        self.assertEqual(members_of(self.table, 'IFirst'), [
            ('Load', 0x60020000, 1, 7),
            ('Name', 0x60020001, 4, 8),
            ('Name', 0x60020001, 2, 9),
            ('Explicit', 7, 1, 10),
            ('Last', 0x60020004, 1, 11),
            ('_NewEnum', -4, 2, 12),
        ])

    def test_an_extending_interface_lists_the_inherited_members_and_counts_one_level_up(self):
        members = members_of(self.table, 'ISecond')
        self.assertEqual(len(members), 7)
        for name, _, kind, _ in members[:6]:
            with self.subTest(name=name):
                self.assertTrue(kind & 0x8000, 'inherited members carry flag 0x8000')
        self.assertEqual(members[6], ('Own', 0x60030000, 1, 13))

    def test_parameters_carry_their_flags_types_and_defaults(self):
        params = [row for row in self.table if row[0] == 'param']
        # count: in | optional | has default, VT_I4, default VT_I4 "3"; total: out | retval, VT_I4 | VT_BYREF.
        self.assertIn(['param', 'count', '3', '31', '', '3', '3'], params)
        self.assertIn(['param', 'total', str(3 | 0x4000), 'a', '', '0', ''], params)
        # An interface of the IDispatch family travels as VT_DISPATCH, with its IID.
        self.assertIn(['param', 'other', '9', '1', '{%s}' % GUID.format(1), '0', ''], params)

    def test_library_interfaces_and_classes(self):
        self.assertEqual(self.table[0], ['VQTLB', '1'])
        self.assertEqual(self.table[1], ['library', 'TestLibrary', '{%s}' % GUID.format(0), '1', '2', '0',
                                         'Test Library'])
        interface = next(row for row in self.table if row[:2] == ['interface', 'ISecond'])
        self.assertEqual(interface[4:], ['IFirst', 'Tab\tand \\ backslash'], 'TAB and backslash survive their escapes')
        self.assertEqual(int(interface[3], 16) & 0x140, 0x140, 'dual and oleautomation')
        classes = [row for row in self.table if row[0] in ('coclass', 'impl')]
        self.assertEqual(classes, [
            ['coclass', 'Creatable', '{%s}' % GUID.format(16), '2', 'Test Class'],
            ['impl', 'ISecond', '1'],
            ['impl', 'IFirst', '0'],
            ['coclass', 'Inner', '{%s}' % GUID.format(17), '0', ''],
            ['impl', 'IFirst', '0'],
        ])


class Header(unittest.TestCase):
    def test_declares_guids_interfaces_and_dispatch_tables(self):
        header = compile_idl(IDL).header('test')
        for expected in ('DEFINE_GUID(IID_IFirst, 0x5a1e0c11, 0x7b3d, 0x4e2a, 0x9c, 0x41, 0x0d, 0x2f, 0x6b, 0x7a, 0x8e, 0x01)',
                         'DEFINE_GUID(LIBID_TestLibrary,', 'DEFINE_GUID(CLSID_Creatable,',
                         'struct DispatchTableOf<IFirst>', 'struct DispatchTableOf<ISecond>',
                         'DISPID(0x60030000)'):
            with self.subTest(expected=expected):
                self.assertIn(expected.lower(), header.lower())


class Refusals(unittest.TestCase):
    def test_unsupported_declarations_are_refused_with_their_reason(self):
        def interface(body, attrs='object, uuid(%s), dual' % GUID.format(1), base='IDispatch'):
            return '[%s] interface I : %s { %s };' % (attrs, base, body)
        cases = [
            ('a method not returning HRESULT', interface('long F();'), 'must return HRESULT'),
            ('an [out] parameter without retval', interface('HRESULT F([out] long* p);'), 'without retval'),
            ('retval before the last parameter',
             interface('HRESULT F([out, retval] long* p, [in] long q);'), 'retval must be the last'),
            ('an optional parameter without default', interface('HRESULT F([in, optional] long p);'),
             'needs a defaultvalue'),
            ('put and get with different ids',
             interface('[propput, id(1)] HRESULT P([in] long v); [propget, id(2)] HRESULT P([out, retval] long* v);'),
             'different ids'),
            ('an interface without uuid', interface('HRESULT F();', attrs='object, dual'), 'without uuid'),
            ('a bad uuid', interface('HRESULT F();', attrs='object, uuid(not-a-guid)'), 'bad uuid'),
            ('an undeclared base', interface('HRESULT F();', base='IMissing'), 'not declared'),
            ('an unclosed interface', '[object, uuid(%s)] interface I : IDispatch { HRESULT F();' % GUID.format(1),
             'end of file'),
        ]
        for name, text, reason in cases:
            with self.subTest(name):
                with self.assertRaises(vqidl.IdlError) as raised:
                    compiler = compile_idl(text)
                    compiler.header('test')
                self.assertIn(reason, str(raised.exception))


class CommandLine(unittest.TestCase):
    def test_writes_header_and_type_library_and_leaves_unchanged_outputs_alone(self):
        with tempfile.TemporaryDirectory() as folder:
            idl = os.path.join(folder, 'test.idl')
            with open(idl, 'w', encoding='utf-8') as f:
                f.write(IDL)
            out = os.path.join(folder, 'out')
            self.assertEqual(vqidl.main([idl, '--out-dir', out]), 0)
            header, typelib = os.path.join(out, 'test.h'), os.path.join(out, 'test.tlb')
            self.assertTrue(os.path.isfile(header) and os.path.isfile(typelib))
            os.utime(header, (0, 0))
            self.assertEqual(vqidl.main([idl, '--out-dir', out]), 0)
            self.assertEqual(os.stat(header).st_mtime, 0, 'an unchanged header is not rewritten')

    def test_an_error_writes_nothing_and_fails(self):
        with tempfile.TemporaryDirectory() as folder:
            idl = os.path.join(folder, 'bad.idl')
            with open(idl, 'w', encoding='utf-8') as f:
                f.write('[object, uuid(%s)] interface I : IDispatch { long F(); };' % GUID.format(1))
            out = os.path.join(folder, 'out')
            self.assertEqual(vqidl.main([idl, '--out-dir', out]), 1)
            self.assertFalse(os.path.exists(os.path.join(out, 'bad.h')))


if __name__ == '__main__':
    unittest.main()
