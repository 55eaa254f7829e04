#!/usr/bin/env python3
"""vqidl: the interface compiler of the Windows stand-in.

Compiles the subset of the MIDL language that the system's type libraries use into

  <base>.h    the interface declarations (abstract classes in slot order, no virtual
              destructors), the IIDs, CLSIDs and the LIBID as DEFINE_GUID constants,
              DECLARE_UUIDOF for every interface and coclass tag, and the dispatch tables:
              per interface every member (name, dispatch id, invoke kind, parameters with
              their flags and defaults, return type) with a generated thunk that calls the
              vtable method with already converted VARIANT arguments. Everything in the
              header is inline, so any number of targets may include it.
  <base>.tlb  the type library, in the text format described below, which LoadTypeLib reads.

The accepted language:
  import "x.idl";                         (the standard ones map to the stand-in's headers)
  [attributes] interface I : Base { [attributes] HRESULT Name([attributes] Type name, ...); ... };
  interface I;                            (forward declaration, also inside the library)
  [attributes] library L { importlib("stdole2.tlb"); interfaces; coclasses };
  [attributes] coclass C { [default] interface I; ... };
  Interface attributes: object, uuid, dual, oleautomation, nonextensible, helpstring,
  pointer_default, hidden. Member attributes: id, propget, propput, propputref, helpstring,
  hidden, restricted. Parameter attributes: in, out, retval, optional, defaultvalue.
  Coclass attributes: uuid, helpstring, noncreatable, hidden. Library: uuid, version,
  helpstring, lcid. // and /* */ comments; lines starting with # are ignored.

Dispatch ids: an explicit id(n) wins; otherwise 0x60000000 + (level << 16) + position, where
position counts the interface's own vtable methods from 0 in declaration order (the put and the
get of a property each count, the member takes the position of its first method) and level is 2
for an interface derived from IDispatch and one more for each dual interface of this library it
extends in between (so an interface extending such an interface gets 0x6003xxxx).

The .tlb text format: UTF-8 lines, fields separated by TAB; in a field, backslash, TAB and newline
are written as \\\\, \\t and \\n. The first line is "VQTLB<TAB>1". Then:
  library    name  {libid}  major  minor  lcid  helpstring
  interface  name  {iid}  typeflags(hex)  base-name  helpstring
  member     name  dispid  invokekind  vtable-slot  return-vt  return-iid-or-empty  helpstring
  param      name  vt  paramflags(hex)  iid-or-empty  default-vt  default-text
  coclass    name  {clsid}  typeflags(hex)  helpstring
  impl       interface-name  impltypeflags(hex)
"member" lines belong to the interface above them, "param" lines to the member above them and
"impl" lines to the coclass above them. vt values are the VARENUM numbers; the param list of a
member includes its [out, retval] parameter, whose vt carries VT_BYREF. A member of a base
interface of this library is listed again under each derived interface (flag 0x8000 of its
invokekind field marks it as inherited), so every interface's list is complete.
"""

import argparse
import os
import re
import sys

# ---- VARENUM and flag values (documented OLE Automation numbers) -----------------------------
VT = {
    'VT_EMPTY': 0, 'VT_I2': 2, 'VT_I4': 3, 'VT_R4': 4, 'VT_R8': 5, 'VT_CY': 6, 'VT_DATE': 7,
    'VT_BSTR': 8, 'VT_DISPATCH': 9, 'VT_ERROR': 10, 'VT_BOOL': 11, 'VT_VARIANT': 12,
    'VT_UNKNOWN': 13, 'VT_UI1': 17, 'VT_INT': 22, 'VT_VOID': 24, 'VT_HRESULT': 25,
}
VT_BYREF = 0x4000
PARAMFLAG_FIN, PARAMFLAG_FOUT, PARAMFLAG_FRETVAL = 0x1, 0x2, 0x8
PARAMFLAG_FOPT, PARAMFLAG_FHASDEFAULT = 0x10, 0x20
INVOKE_FUNC, INVOKE_PROPERTYGET, INVOKE_PROPERTYPUT, INVOKE_PROPERTYPUTREF = 1, 2, 4, 8
INHERITED_MEMBER = 0x8000
TYPEFLAG_FAPPOBJECT, TYPEFLAG_FCANCREATE = 0x1, 0x2
TYPEFLAG_FHIDDEN, TYPEFLAG_FDUAL, TYPEFLAG_FNONEXTENSIBLE = 0x10, 0x40, 0x80
TYPEFLAG_FOLEAUTOMATION, TYPEFLAG_FDISPATCHABLE = 0x100, 0x1000
# The type flags that each interface attribute sets.
INTERFACE_ATTRIBUTE_FLAGS = (
    ('dual', TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION),
    ('oleautomation', TYPEFLAG_FOLEAUTOMATION),
    ('nonextensible', TYPEFLAG_FNONEXTENSIBLE),
    ('hidden', TYPEFLAG_FHIDDEN),
)
IMPLTYPEFLAG_FDEFAULT = 0x1

# IDL base types: C++ spelling (Windows widths: IDL long is 32 bits) and VARENUM.
SCALARS = {
    'long': ('LONG', 'VT_I4'), 'LONG': ('LONG', 'VT_I4'),
    'int': ('INT', 'VT_INT'), 'INT': ('INT', 'VT_INT'),
    'short': ('SHORT', 'VT_I2'), 'SHORT': ('SHORT', 'VT_I2'),
    'unsigned char': ('BYTE', 'VT_UI1'), 'BYTE': ('BYTE', 'VT_UI1'), 'byte': ('BYTE', 'VT_UI1'),
    'double': ('DOUBLE', 'VT_R8'), 'DOUBLE': ('DOUBLE', 'VT_R8'),
    'float': ('FLOAT', 'VT_R4'), 'FLOAT': ('FLOAT', 'VT_R4'),
    'VARIANT_BOOL': ('VARIANT_BOOL', 'VT_BOOL'), 'DATE': ('DATE', 'VT_DATE'),
    'CURRENCY': ('CURRENCY', 'VT_CY'), 'CY': ('CY', 'VT_CY'), 'BSTR': ('BSTR', 'VT_BSTR'),
    'SCODE': ('SCODE', 'VT_ERROR'), 'VARIANT': ('VARIANT', 'VT_VARIANT'),
}
# The VARIANT field that holds each type once converted.
FIELD = {
    'VT_I4': 'lVal', 'VT_INT': 'intVal', 'VT_I2': 'iVal', 'VT_UI1': 'bVal', 'VT_R8': 'dblVal',
    'VT_R4': 'fltVal', 'VT_BOOL': 'boolVal', 'VT_DATE': 'date', 'VT_CY': 'cyVal',
    'VT_BSTR': 'bstrVal', 'VT_ERROR': 'scode', 'VT_UNKNOWN': 'punkVal', 'VT_DISPATCH': 'pdispVal',
}
# import "x.idl" of the standard files becomes the stand-in's header.
STANDARD_IMPORTS = {
    'unknwn.idl': 'unknwn.h', 'wtypes.idl': 'wtypes.h', 'objidl.idl': 'objidl.h',
    'oaidl.idl': 'oaidl.h', 'ocidl.idl': 'objidl.h', 'msxml.idl': 'msxml.h',
}
KNOWN_INTERFACES = {'IUnknown': False, 'IDispatch': True}  # name -> derives from IDispatch


class IdlError(Exception):
    pass


# ---- parsing ---------------------------------------------------------------------------------
class Parser:
    """A recursive-descent parser over the IDL text; positions are reported as line numbers."""

    TOKEN = re.compile(r'\s+|"(?:[^"\\]|\\.)*"|[A-Za-z_][A-Za-z0-9_]*|0[xX][0-9a-fA-F]+|'
                       r'-?[0-9]+(?:\.[0-9]+)?|.', re.S)

    def __init__(self, text, filename):
        self.filename = filename
        text = re.sub(r'/\*.*?\*/', lambda m: '\n' * m.group(0).count('\n'), text, flags=re.S)
        text = re.sub(r'//[^\n]*', '', text)
        text = re.sub(r'^[ \t]*#[^\n]*', '', text, flags=re.M)
        self.text = text
        self.pos = 0

    def error(self, message):
        line = self.text.count('\n', 0, self.pos) + 1
        raise IdlError(f'{self.filename}({line}): {message}')

    def skip_space(self):
        while self.pos < len(self.text) and self.text[self.pos].isspace():
            self.pos += 1

    def peek(self):
        self.skip_space()
        m = self.TOKEN.match(self.text, self.pos)
        return m.group(0) if m else ''

    def next(self):
        token = self.peek()
        if not token:
            self.error('unexpected end of file')
        self.pos += len(token)
        return token

    def expect(self, token):
        got = self.next()
        if got != token:
            self.error(f'expected "{token}", found "{got}"')

    def accept(self, token):
        if self.peek() == token:
            self.next()
            return True
        return False

    def name(self):
        token = self.next()
        if not re.fullmatch(r'[A-Za-z_][A-Za-z0-9_]*', token):
            self.error(f'expected a name, found "{token}"')
        return token

    def raw_until_close(self):
        """The raw text of a parenthesised attribute argument, up to its matching ')'."""
        depth, start = 1, self.pos
        while self.pos < len(self.text):
            c = self.text[self.pos]
            if c == '"':
                m = re.compile(r'"(?:[^"\\]|\\.)*"', re.S).match(self.text, self.pos)
                self.pos = m.end() if m else len(self.text)
                continue
            if c == '(':
                depth += 1
            elif c == ')':
                depth -= 1
                if depth == 0:
                    raw = self.text[start:self.pos].strip()
                    self.pos += 1
                    return raw
            self.pos += 1
        self.error('unclosed "("')

    def attributes(self):
        attrs = {}
        if not self.accept('['):
            return attrs
        while True:
            key = self.name()
            value = True
            if self.accept('('):
                value = self.raw_until_close()
            attrs[key] = value
            if self.accept(']'):
                return attrs
            self.expect(',')

    def type_and_name(self):
        """A parameter's type (words and '*'s) and its name; the name may be left out."""
        words = []
        stars = 0
        while True:
            token = self.peek()
            if token == '*':
                self.next()
                stars += 1
            elif token in (',', ')', ''):
                break
            else:
                words.append(self.name())
        if stars and len(words) == 1 or not words:
            name = None
        elif stars:
            name = words.pop()
        elif len(words) > 1:
            name = words.pop()
        else:
            name = None
        return ' '.join(words), stars, name

    def parse(self):
        unit = {'imports': [], 'interfaces': [], 'library': None}
        while self.peek():
            attrs = self.attributes()
            word = self.name()
            if word == 'import':
                unit['imports'].append(unquote(self.next()))
                self.expect(';')
            elif word == 'interface':
                self.interface(attrs, unit)
            elif word == 'library':
                unit['library'] = self.library(attrs, unit)
                self.accept(';')
            else:
                self.error(f'unsupported declaration "{word}"')
        return unit

    def interface(self, attrs, unit):
        name = self.name()
        if self.accept(';'):
            return  # forward declaration
        base = None
        if self.accept(':'):
            base = self.name()
        self.expect('{')
        members = []
        while not self.accept('}'):
            members.append(self.method())
        self.accept(';')
        unit['interfaces'].append({'name': name, 'attrs': attrs, 'base': base, 'methods': members})

    def method(self):
        attrs = self.attributes()
        result = self.name()
        if result != 'HRESULT':
            self.error(f'methods must return HRESULT, found "{result}"')
        name = self.name()
        self.expect('(')
        params = []
        if self.peek() == 'void':
            self.next()
        while not self.accept(')'):
            pattrs = self.attributes()
            type_name, stars, pname = self.type_and_name()
            params.append({'attrs': pattrs, 'type': type_name, 'stars': stars,
                           'name': pname or f'arg{len(params)}'})
            if not self.accept(','):
                self.expect(')')
                break
        self.expect(';')
        return {'name': name, 'attrs': attrs, 'params': params}

    def library(self, attrs, unit):
        library = {'name': self.name(), 'attrs': attrs, 'coclasses': []}
        self.expect('{')
        while not self.accept('}'):
            inner = self.attributes()
            word = self.name()
            if word == 'importlib':
                self.expect('(')
                self.next()
                self.expect(')')
                self.expect(';')
            elif word == 'interface':
                self.interface(inner, unit)
            elif word == 'coclass':
                cname = self.name()
                self.expect('{')
                impls = []
                while not self.accept('}'):
                    iattrs = self.attributes()
                    if self.name() != 'interface':
                        self.error('a coclass lists only interfaces')
                    impls.append({'name': self.name(), 'attrs': iattrs})
                    self.expect(';')
                self.accept(';')
                library['coclasses'].append({'name': cname, 'attrs': inner, 'impls': impls})
            else:
                self.error(f'unsupported library member "{word}"')
        return library


def unquote(token):
    if len(token) < 2 or token[0] != '"':
        raise IdlError(f'expected a string, found {token}')
    return re.sub(r'\\(.)', r'\1', token[1:-1])


# ---- the model -------------------------------------------------------------------------------
def parse_guid(text, where):
    text = text.strip().strip('"')
    m = re.fullmatch(r'([0-9a-fA-F]{8})-([0-9a-fA-F]{4})-([0-9a-fA-F]{4})-([0-9a-fA-F]{4})-'
                     r'([0-9a-fA-F]{12})', text)
    if not m:
        raise IdlError(f'{where}: bad uuid "{text}"')
    return text.upper()


def guid_initialiser(guid):
    parts = guid.split('-')
    tail = parts[3] + parts[4]
    data4 = ', '.join('0x' + tail[i:i + 2] for i in range(0, 16, 2))
    return f'0x{parts[0]}, 0x{parts[1]}, 0x{parts[2]}, {data4}'


# The standard dispatch ids that an id() attribute may name.
NAMED_DISPIDS = {'DISPID_VALUE': 0, 'DISPID_UNKNOWN': -1, 'DISPID_PROPERTYPUT': -3,
                 'DISPID_NEWENUM': -4, 'DISPID_EVALUATE': -5}


def parse_int(text):
    text = text.strip()
    if text in NAMED_DISPIDS:
        return NAMED_DISPIDS[text]
    try:
        return int(text, 0) if not text.startswith('-') else -int(text[1:], 0)
    except ValueError:
        raise IdlError(f'not a number: "{text}"') from None


class Compiler:
    def __init__(self, unit, filename):
        self.unit = unit
        self.filename = filename
        self.interfaces = {i['name']: i for i in unit['interfaces']}
        if len(self.interfaces) != len(unit['interfaces']):
            raise IdlError(f'{filename}: an interface is declared twice')
        for interface in unit['interfaces']:
            self.resolve(interface)

    def where(self, *names):
        return f'{self.filename}: ' + '.'.join(n for n in names if n)

    def is_dispatch(self, name):
        if name in KNOWN_INTERFACES:
            return KNOWN_INTERFACES[name]
        if name in self.interfaces:
            base = self.interfaces[name]['base']
            return base is not None and self.is_dispatch(base)
        return None  # an interface of an imported header: unknown here

    def own_level(self, interface):
        """2 for an interface right on IDispatch, one more per interface of this file between."""
        base = interface['base']
        if base in self.interfaces:
            return self.own_level(self.interfaces[base]) + 1
        return 2

    def param_type(self, param, where):
        """(C++ type, vt, iid expression or None, derives-from-IDispatch) of a parameter."""
        words, stars = param['type'], param['stars']
        is_out = 'out' in param['attrs']
        value_stars = stars - 1 if is_out else stars
        if words in SCALARS:
            cpp, vt = SCALARS[words]
            if value_stars != 0:
                raise IdlError(f'{where}: unsupported pointer level for {words}')
            return cpp + '*' * stars, vt, None
        interface_like = words in KNOWN_INTERFACES or words in self.interfaces \
            or re.fullmatch(r'I[A-Z][A-Za-z0-9_]*', words)
        if interface_like and value_stars == 1:
            dispatch = self.is_dispatch(words)
            if words == 'IUnknown':
                return 'IUnknown' + '*' * stars, 'VT_UNKNOWN', None
            if words == 'IDispatch':
                return 'IDispatch' + '*' * stars, 'VT_DISPATCH', None
            if dispatch is None:
                raise IdlError(f'{where}: interface {words} is not declared in this file')
            return words + '*' * stars, 'VT_DISPATCH' if dispatch else 'VT_UNKNOWN', f'IID_{words}'
        raise IdlError(f'{where}: unsupported type "{words}{"*" * stars}"')

    def resolve(self, interface):
        name = interface['name']
        attrs = interface['attrs']
        if 'uuid' not in attrs:
            raise IdlError(self.where(name) + ': interface without uuid')
        interface['uuid'] = parse_guid(attrs['uuid'], self.where(name))
        if interface['base'] is None:
            raise IdlError(self.where(name) + ': an interface needs a base interface')
        if interface['base'] not in self.interfaces and interface['base'] not in KNOWN_INTERFACES:
            raise IdlError(self.where(name) + f': base {interface["base"]} is not declared')
        interface['help'] = unquote(attrs['helpstring']) if 'helpstring' in attrs else ''
        flags = 0
        for attr, flag in INTERFACE_ATTRIBUTE_FLAGS:
            if attr in attrs:
                flags |= flag
        if self.is_dispatch(name):
            flags |= TYPEFLAG_FDISPATCHABLE
        interface['flags'] = flags
        level = self.own_level(interface)
        position = 0
        members = {}  # (name, kind) -> member, and name -> dispid for the property pairing
        interface['members'] = []
        first_position = {}
        for method in interface['methods']:
            where = self.where(name, method['name'])
            mattrs = method['attrs']
            kind = INVOKE_FUNC
            prefix = ''
            for attr, k, p in (('propget', INVOKE_PROPERTYGET, 'get_'),
                               ('propput', INVOKE_PROPERTYPUT, 'put_'),
                               ('propputref', INVOKE_PROPERTYPUTREF, 'putref_')):
                if attr in mattrs:
                    kind, prefix = k, p
            if (method['name'], kind) in members:
                raise IdlError(f'{where}: declared twice')
            first_position.setdefault(method['name'], position)
            if 'id' in mattrs:
                dispid = parse_int(mattrs['id'])
            else:
                dispid = 0x60000000 + (level << 16) + first_position[method['name']]
            params = []
            retval = None
            for index, param in enumerate(method['params']):
                pwhere = f'{where}({param["name"]})'
                cpp, vt, iid = self.param_type(param, pwhere)
                pattrs = param['attrs']
                pflags = 0
                if 'in' in pattrs:
                    pflags |= PARAMFLAG_FIN
                if 'out' in pattrs:
                    pflags |= PARAMFLAG_FOUT
                if 'retval' in pattrs:
                    pflags |= PARAMFLAG_FRETVAL
                    if 'out' not in pattrs or index != len(method['params']) - 1:
                        raise IdlError(f'{pwhere}: retval must be the last parameter and [out]')
                if 'out' in pattrs and 'retval' not in pattrs:
                    raise IdlError(f'{pwhere}: [out] parameters without retval are not supported')
                if not pflags & (PARAMFLAG_FIN | PARAMFLAG_FOUT):
                    pflags |= PARAMFLAG_FIN
                if 'optional' in pattrs:
                    pflags |= PARAMFLAG_FOPT
                default = None
                if 'defaultvalue' in pattrs:
                    pflags |= PARAMFLAG_FHASDEFAULT | PARAMFLAG_FOPT
                    default = self.default_value(pattrs['defaultvalue'], pwhere)
                elif params and params[-1]['default'] is not None and not pflags & PARAMFLAG_FRETVAL:
                    raise IdlError(f'{pwhere}: a parameter after an optional one must be optional')
                if 'optional' in pattrs and default is None and vt != 'VT_VARIANT':
                    raise IdlError(f'{pwhere}: an optional parameter needs a defaultvalue or VARIANT')
                entry = {'name': param['name'], 'cpp': cpp, 'vt': vt, 'iid': iid, 'flags': pflags,
                         'default': default}
                params.append(entry)
                if pflags & PARAMFLAG_FRETVAL:
                    retval = entry
            if kind in (INVOKE_PROPERTYPUT, INVOKE_PROPERTYPUTREF) and \
                    (not params or retval is not None):
                raise IdlError(f'{where}: a property put takes its value as last [in] parameter')
            if kind == INVOKE_PROPERTYGET and retval is None:
                raise IdlError(f'{where}: a property get needs an [out, retval] parameter')
            member = {'name': method['name'], 'cpp_name': prefix + method['name'], 'kind': kind,
                      'dispid': dispid, 'params': params, 'retval': retval,
                      'help': unquote(mattrs['helpstring']) if 'helpstring' in mattrs else '',
                      'owner': name}
            members[(method['name'], kind)] = member
            interface['members'].append(member)
            position += 1
        # Members of one name must share one dispatch id (a property's put and get).
        ids = {}
        for member in interface['members']:
            other = ids.setdefault(member['name'], member['dispid'])
            if other != member['dispid']:
                raise IdlError(self.where(name, member['name']) + ': put and get have different ids')

    def default_value(self, text, where):
        text = text.strip()
        if text.startswith('"'):
            return ('VT_BSTR', unquote(text))
        if text in ('TRUE', 'VARIANT_TRUE', 'true'):
            return ('VT_BOOL', '-1')
        if text in ('FALSE', 'VARIANT_FALSE', 'false'):
            return ('VT_BOOL', '0')
        if re.fullmatch(r'-?(0[xX][0-9a-fA-F]+|[0-9]+)', text):
            return ('VT_I4', str(parse_int(text)))
        if re.fullmatch(r'-?[0-9]+\.[0-9]*', text):
            return ('VT_R8', text)
        raise IdlError(f'{where}: unsupported defaultvalue "{text}"')

    def all_members(self, interface):
        """The members callable through an interface: those of its bases of this file first."""
        base = interface['base']
        inherited = self.all_members(self.interfaces[base]) if base in self.interfaces else []
        return inherited + interface['members']

    def first_slot(self, interface):
        """The vtable slot of the interface's first own method: 7 right after IDispatch's."""
        base = interface['base']
        if base in KNOWN_INTERFACES:
            return 7 if base == 'IDispatch' else 3
        parent = self.interfaces[base]
        return self.first_slot(parent) + len(parent['members'])

    def vtable_slot(self, interface, member):
        return self.first_slot(interface) + interface['members'].index(member)

    # ---- the header ------------------------------------------------------------------------------
    def header(self, base):
        unit = self.unit
        library = unit['library']
        out = [f'// Generated by vqidl from {os.path.basename(self.filename)}: do not edit.',
               '#pragma once', '']
        includes = ['#include <oaidl.h>', '#include <dispatchtable.h>']
        for imported in unit['imports']:
            header = STANDARD_IMPORTS.get(imported.lower())
            line = f'#include <{header}>' if header else \
                f'#include "{os.path.splitext(imported)[0]}.h"'
            if line not in includes:
                includes.append(line)
        out += includes
        out.append('')
        if library is not None:
            lattrs = library['attrs']
            if 'uuid' not in lattrs:
                raise IdlError(self.where(library['name']) + ': library without uuid')
            guid = parse_guid(lattrs['uuid'], self.where(library['name']))
            out.append(f'DEFINE_GUID(LIBID_{library["name"]}, {guid_initialiser(guid)});')
        for interface in unit['interfaces']:
            out.append(f'struct {interface["name"]};')
        out.append('')
        out += ['#if defined(__GNUC__)', '#pragma GCC diagnostic push',
                '#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"', '#endif', '']
        for interface in unit['interfaces']:
            name = interface['name']
            if interface['help']:
                out.append(f'// {interface["help"]}')
            out.append(f'DEFINE_GUID(IID_{name}, {guid_initialiser(interface["uuid"])});')
            out.append(f'struct {name} : public {interface["base"]} {{')
            for member in interface['members']:
                params = ', '.join(f'{p["cpp"]} {p["name"]}' for p in member['params'])
                out.append(f'    STDMETHOD({member["cpp_name"]})({params}) PURE;')
            out.append('};')
            out.append(f'DECLARE_UUIDOF({name}, IID_{name});')
            out.append('')
        out += ['#if defined(__GNUC__)', '#pragma GCC diagnostic pop', '#endif', '']
        if library is not None:
            for coclass in library['coclasses']:
                cname = coclass['name']
                cattrs = coclass['attrs']
                if 'uuid' not in cattrs:
                    raise IdlError(self.where(cname) + ': coclass without uuid')
                for impl in coclass['impls']:
                    if impl['name'] not in self.interfaces and impl['name'] not in KNOWN_INTERFACES:
                        raise IdlError(self.where(cname) + f': interface {impl["name"]} not declared')
                guid = parse_guid(cattrs['uuid'], self.where(cname))
                out.append(f'DEFINE_GUID(CLSID_{cname}, {guid_initialiser(guid)});')
                out.append(f'struct {cname};')
                out.append(f'DECLARE_UUIDOF({cname}, CLSID_{cname});')
            out.append('')
        out += self.dispatch_tables()
        return '\n'.join(out) + '\n'

    def dispatch_tables(self):
        out = ['// ---- dispatch tables ' + '-' * 72, '']
        for interface in unit_interfaces(self):
            name = interface['name']
            members = self.all_members(interface)
            ns = f'vqidl_{name}'
            out.append(f'namespace {ns} {{')
            for index, member in enumerate(members):
                out += self.thunk(interface, member, index)
                if member['params']:
                    out.append(f'inline constexpr DispatchParam kParams{index}[] = {{')
                    for p in member['params']:
                        vt = p['vt'] + (' | VT_BYREF' if p['flags'] & PARAMFLAG_FRETVAL else '')
                        iid = f'&{p["iid"]}' if p['iid'] else 'nullptr'
                        if p['default']:
                            dvt, dtext = p['default']
                            default = f'{dvt}, {cxx_u16(dtext)}'
                        else:
                            default = 'VT_EMPTY, nullptr'
                        out.append(f'    {{{cxx_u16(p["name"])}, {vt}, 0x{p["flags"]:x}, {iid}, '
                                   f'{default}}},')
                    out.append('};')
            out.append('inline constexpr DispatchMember kMembers[] = {')
            for index, member in enumerate(members):
                owner = self.interfaces[member['owner']]
                kind = member['kind'] | (INHERITED_MEMBER if owner is not interface else 0)
                params = f'kParams{index}' if member['params'] else 'nullptr'
                retval = member['retval']
                rvt = retval['vt'] if retval else 'VT_HRESULT'
                riid = f'&{retval["iid"]}' if retval and retval['iid'] else 'nullptr'
                out.append(f'    {{{cxx_u16(member["name"])}, {cxx_dispid(member["dispid"])}, '
                           f'0x{kind:x}, {self.vtable_slot(owner, member)}, {params}, '
                           f'{len(member["params"])}, {rvt}, {riid}, &Thunk{index}, '
                           f'{cxx_u16(member["help"])}}},')
            if not members:
                out.append('    {nullptr, 0, 0, 0, nullptr, 0, VT_EMPTY, nullptr, nullptr, nullptr},')
            out.append('};')
            out.append('}  // namespace ' + ns)
            base = interface['base']
            base_table = f'&DispatchTableOf<{base}>::value' if base in self.interfaces else 'nullptr'
            out.append(f'template <>\nstruct DispatchTableOf<{name}> {{')
            out.append(f'    static constexpr DispatchInterface value = {{{cxx_u16(name)}, &IID_{name}, '
                       f'{cxx_u16(base)}, {base_table}, {ns}::kMembers, {len(members)}, '
                       f'0x{interface["flags"]:x}, {cxx_u16(interface["help"])}}};')
            out.append('};')
            out.append('')
        return out

    def thunk(self, interface, member, index):
        """A function that calls the member through the interface with converted arguments."""
        args = []
        lines = [f'inline HRESULT Thunk{index}(void* self, VARIANT* args, VARIANT* result) {{']
        used_args = False
        for position, p in enumerate(member['params']):
            if p['flags'] & PARAMFLAG_FRETVAL:
                value_type = p['cpp'][:-1]
                init = '{}' if p['vt'] == 'VT_VARIANT' else ('nullptr' if value_type.endswith('*')
                                                             or p['vt'] == 'VT_BSTR' else '{}')
                lines.append(f'    {value_type} value = {init};')
                args.append('&value')
                continue
            used_args = True
            if p['vt'] == 'VT_VARIANT':
                args.append(f'args[{position}]')
            elif p['iid'] or p['vt'] in ('VT_UNKNOWN', 'VT_DISPATCH'):
                # The dispatcher hands the argument over already queried for its interface.
                args.append(f'reinterpret_cast<{p["cpp"]}>(args[{position}].punkVal)')
            else:
                args.append(f'args[{position}].{FIELD[p["vt"]]}')
        if not used_args:
            lines.append('    (void)args;')
        call = f'static_cast<{interface["name"]}*>(self)->{member["cpp_name"]}({", ".join(args)})'
        retval = member['retval']
        if retval is None:
            lines.append('    (void)result;')
            lines.append(f'    return {call};')
        else:
            lines.append(f'    HRESULT hr = {call};')
            lines.append('    if (SUCCEEDED(hr)) {')
            vt = retval['vt']
            if vt == 'VT_VARIANT':
                lines.append('        *result = value;')
            else:
                lines.append(f'        result->vt = {vt};')
                if vt == 'VT_DISPATCH':
                    lines.append('        result->pdispVal = value;')
                elif vt == 'VT_UNKNOWN':
                    lines.append('        result->punkVal = value;')
                else:
                    lines.append(f'        result->{FIELD[vt]} = value;')
            lines.append('    }')
            lines.append('    return hr;')
        lines.append('}')
        return lines

    # ---- the type library ----------------------------------------------------------------------
    def typelib(self):
        library = self.unit['library']
        if library is None:
            raise IdlError(f'{self.filename}: no library block, so no type library')
        lattrs = library['attrs']
        version = lattrs.get('version', '1.0')
        major, _, minor = str(version).partition('.')
        lcid = parse_int(lattrs['lcid']) if 'lcid' in lattrs else 0
        help_text = unquote(lattrs['helpstring']) if 'helpstring' in lattrs else ''
        rows = [['VQTLB', '1'],
                ['library', library['name'], '{' + parse_guid(lattrs['uuid'], library['name']) + '}',
                 str(int(major)), str(int(minor or 0)), str(lcid), help_text]]
        vt_value = lambda name: VT[name]
        for interface in unit_interfaces(self):
            rows.append(['interface', interface['name'], '{' + interface['uuid'] + '}',
                         f'{interface["flags"]:x}', interface['base'], interface['help']])
            for member in self.all_members(interface):
                owner = self.interfaces[member['owner']]
                kind = member['kind'] | (INHERITED_MEMBER if owner is not interface else 0)
                retval = member['retval']
                rvt = vt_value(retval['vt']) if retval else VT['VT_HRESULT']
                riid = self.iid_text(retval['iid']) if retval else ''
                rows.append(['member', member['name'], str(member['dispid']), str(kind),
                             str(self.vtable_slot(owner, member)), str(rvt), riid, member['help']])
                for p in member['params']:
                    vt = vt_value(p['vt']) | (VT_BYREF if p['flags'] & PARAMFLAG_FRETVAL else 0)
                    dvt, dtext = (str(VT[p['default'][0]]), p['default'][1]) if p['default'] \
                        else ('0', '')
                    rows.append(['param', p['name'], str(vt), f'{p["flags"]:x}',
                                 self.iid_text(p['iid']), dvt, dtext])
        for coclass in library['coclasses']:
            cattrs = coclass['attrs']
            flags = 0 if 'noncreatable' in cattrs else TYPEFLAG_FCANCREATE
            if 'hidden' in cattrs:
                flags |= TYPEFLAG_FHIDDEN
            rows.append(['coclass', coclass['name'],
                         '{' + parse_guid(cattrs['uuid'], coclass['name']) + '}', f'{flags:x}',
                         unquote(cattrs['helpstring']) if 'helpstring' in cattrs else ''])
            for impl in coclass['impls']:
                iflags = IMPLTYPEFLAG_FDEFAULT if 'default' in impl['attrs'] else 0
                rows.append(['impl', impl['name'], f'{iflags:x}'])
        return ''.join('\t'.join(escape_field(f) for f in row) + '\n' for row in rows)

    def iid_text(self, iid):
        if not iid:
            return ''
        return '{' + self.interfaces[iid[len('IID_'):]]['uuid'] + '}'


def unit_interfaces(compiler):
    return compiler.unit['interfaces']


def escape_field(text):
    return str(text).replace('\\', '\\\\').replace('\t', '\\t').replace('\n', '\\n')


def cxx_u16(text):
    if text is None:
        return 'nullptr'
    escaped = ''.join(c if 0x20 <= ord(c) < 0x7f and c not in '"\\' else f'\\u{ord(c):04x}'
                      for c in text)
    return f'u"{escaped}"'


def cxx_dispid(dispid):
    return str(dispid) if dispid < 0x10000000 else f'DISPID(0x{dispid:08x})'


def write_if_changed(path, text):
    """Leaves an unchanged output alone, so that its dependants are not rebuilt."""
    try:
        with open(path, encoding='utf-8', newline='') as f:
            if f.read() == text:
                return
    except OSError:
        pass
    with open(path, 'w', encoding='utf-8', newline='') as f:
        f.write(text)


def main(argv):
    parser = argparse.ArgumentParser(description='Compiles an IDL file into a header and a type library.')
    parser.add_argument('idl')
    parser.add_argument('--out-dir', required=True, help='folder for <base>.h and <base>.tlb')
    args = parser.parse_args(argv)
    base = os.path.splitext(os.path.basename(args.idl))[0]
    try:
        with open(args.idl, encoding='utf-8') as f:
            unit = Parser(f.read(), args.idl).parse()
        compiler = Compiler(unit, args.idl)
        header = compiler.header(base)
        typelib = compiler.typelib() if unit['library'] is not None else None
    except IdlError as error:
        print(f'vqidl: error: {error}', file=sys.stderr)
        return 1
    os.makedirs(args.out_dir, exist_ok=True)
    write_if_changed(os.path.join(args.out_dir, base + '.h'), header)
    if typelib is not None:
        write_if_changed(os.path.join(args.out_dir, base + '.tlb'), typelib)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
