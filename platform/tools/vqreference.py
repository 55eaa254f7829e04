#!/usr/bin/env python3
"""vqreference: writes the reference for client programmers of the module VQTALDT2 (Markdown).

Everything in it is taken from the sources, so that it cannot drift from them:

  - the interfaces, their members, types and dispatch ids from the IDL, through vqidl's parser
    and its dispatch-id rule;
  - each property's check (field id, lengths, ranges, limits) from the constant rule tables of the
    class sources (constexpr NumericText kHisBankCode{"C4", 8, 8, false}; ...) and the setter
    that names it (put_HisBankCode ... Put(kHisBankCode, value, ...));
  - the record layouts from the record tables of the format sources;
  - the XML forms from the DTD resources;
  - each new object's values and an example refusal with its German message from the module
    itself: referenceprobe asks the objects through IDispatch by name, in a registry hive of its
    own (vqregsvr registers the module there).

  vqreference.py --source ROOT --bin BIN --output FILE    writes the reference
  vqreference.py --compare GENERATED COMMITTED            fails, with the difference, when the
                                                          committed copy is not the generated one
A rule, setter or table that the script cannot read is an error, never left out in silence.
"""
import argparse
import difflib
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vqidl  # noqa: E402

MODULE_SOURCES = 'wrapper/source/vqtaldt2'
IDL = MODULE_SOURCES + '/resources/VQTALDT2.idl'
RC = MODULE_SOURCES + '/resources/VQTALDT2.rc'
DTDS = (('DTAUS', MODULE_SOURCES + '/resources/dtaus.dtd'), ('DTAZV', MODULE_SOURCES + '/resources/dtazv.dtd'))

# The records of each class's file format, in the order of the file.
CLASS_RECORDS = {
    'TALDTAUSFile': ('A', 'E'), 'TALDTAUSRecord': ('C',),
    'TALDTAZVFile': ('Q', 'Z'), 'TALDTAZVRecord': ('T',),
    'TALDTAZV_W_Record': ('W',), 'TALDTAZV_V_Record': ('V',),
}
RECORD_FORMAT = {'A': 'DTAUS', 'C': 'DTAUS', 'E': 'DTAUS', 'Q': 'DTAZV', 'T': 'DTAZV', 'Z': 'DTAZV',
                 'W': 'DTAZV', 'V': 'DTAZV'}
RECORD_TITLE = {
    'A': 'A record (file header, 128 bytes)', 'C': 'C record (payment, 187 bytes and its extension parts)',
    'E': 'E record (file trailer, 128 bytes)', 'Q': 'Q record (file header, 256 bytes)',
    'T': 'T record (payment, 768 bytes)', 'Z': 'Z record (file trailer, 256 bytes)',
    'W': 'W record (reporting record, 256 bytes)', 'V': 'V record (reporting record, 256 bytes)',
}
TYPE_NAMES = {'VT_BSTR': 'BSTR', 'VT_I4': 'long', 'VT_CY': 'CURRENCY', 'VT_BOOL': 'VARIANT_BOOL',
              'VT_DATE': 'DATE', 'VT_UNKNOWN': 'IUnknown*', 'VT_I2': 'short', 'VT_R8': 'double',
              'VT_VARIANT': 'VARIANT'}
# The classes whose new objects are asked for their values (referenceprobe knows how to make them).
PROBED_CLASSES = tuple(CLASS_RECORDS) + ('TALDTAZV_W_Records', 'TALDTAZV_V_Records')
PROBE_TYPES = {'VT_BSTR': 'BSTR', 'VT_I4': 'I4', 'VT_CY': 'CY', 'VT_BOOL': 'BOOL'}


class ReferenceError(Exception):
    pass


def read(root, path):
    with open(os.path.join(root, path), encoding='utf-8') as f:
        return f.read()


# ---- the checks ---------------------------------------------------------------------------------
def constants(root):
    """The named limits of the property headers (kMaxAmount = 9999999999900 ...)."""
    values = {}
    for header in ('vqtaldtausproperty.h', 'vqtaldtazvproperty.h'):
        for name, value in re.findall(r'inline constexpr \w+ (k\w+) = (-?\d+);', read(root, f'{MODULE_SOURCES}/{header}')):
            values[name] = int(value)
    return values


def argument(text, limits):
    text = text.strip()
    if text.startswith('"'):
        return text.strip('"')
    if text in ('true', 'false'):
        return text == 'true'
    name = text.split('::')[-1]
    if name in limits:
        return limits[name]
    if re.fullmatch(r'-?\d+', text):
        return int(text)
    raise ReferenceError(f'cannot read the rule argument "{text}"')


def instruction_codes(root):
    text = read(root, f'{MODULE_SOURCES}/dtaushelper_checks.cpp')
    m = re.search(r'kInstructionCodes\s*=\s*\{\{?([^}]*)\}', text)
    if not m:
        raise ReferenceError('no table kInstructionCodes in dtaushelper_checks.cpp')
    return [int(v) for v in re.findall(r'-?\d+', m.group(1))]


def rules_of(root, coclass, limits):
    """{property: [rule, ...]} of the class's setters, each rule a dict with its kind and values."""
    path = f'{MODULE_SOURCES}/vq{coclass.lower()}.cpp'
    text = read(root, path)
    named = {}
    for kind, name, args in re.findall(r'constexpr (\w+) (k\w+)\{([^}]*)\};', text):
        values = [argument(a, limits) for a in args.split(',')] if args.strip() else []
        named[name] = {'kind': kind, 'values': values}
    setters = {}
    for prop, body in re.findall(r'::put_(\w+)\(\w+ value\)\s*\{\s*return Put\((.*?),\s*value', text, re.S):
        rules = []
        for token in re.findall(r'\bk\w+|\bUnchecked\b', body):
            if token == 'Unchecked':
                rules.append({'kind': 'Unchecked', 'values': []})
            elif token in named:
                rules.append(named[token])
            else:
                raise ReferenceError(f'{path}: put_{prop} names the unknown rule {token}')
        setters[prop] = rules
    return setters


def rule_field_id(rule):
    return rule['values'][0] if rule['kind'] != 'Unchecked' else ''


def counted(count, noun):
    return f'{count} {noun}' + ('' if count == 1 else 's')


def rule_limit(rule, codes):
    kind, v = rule['kind'], rule['values']
    if kind == 'NumericText':  # DTAUS: id, min, max, pad; DTAZV: id, min, max (always padded)
        low, high = v[1], v[2]
        pad = v[3] if len(v) > 3 else True
        digits = f'{high} digits' if low == high else f'{low} to {high} digits'
        return digits + (f', filled with 0 on the left to {high}' if pad and low != high else '')
    if kind == 'DtausText':
        return f'{counted(v[2], "line")} of at most {counted(v[1], "character")}, DTAUS set'
    if kind == 'Text':
        lines = f'{counted(v[3], "line")} of at most {counted(v[2], "character")}'
        return (f'at least {counted(v[1], "character")}, ' if v[1] > 0 else '') + lines + ', DTAZV set'
    if kind == 'NumberRange':
        return f'0 to {v[1]}'
    if kind == 'Range':
        return f'{v[1]} to {v[2]}'
    if kind == 'AmountRange':
        return f'0 to {amount_text(v[1])}'
    if kind == 'AmountLimit':
        return f'at most {amount_text(v[1])}'
    if kind == 'Flag':
        return 'True (-1) or False (0)'
    if kind == 'InstructionCode':
        return 'one of ' + ', '.join(str(c) for c in codes)
    if kind == 'Unchecked':
        return 'stored unchecked'
    raise ReferenceError(f'unknown rule kind {kind}')


def rule_example(rule, codes):
    """(probe type, value) of a value that the rule refuses, or None."""
    kind, v = rule['kind'], rule['values']
    if kind == 'NumericText':
        return 'BSTR', '1' * (v[2] + 1)
    if kind == 'DtausText':
        return 'BSTR', 'A' * (v[1] + 1)
    if kind == 'Text':
        return 'BSTR', 'A' * (v[2] + 1)
    if kind == 'NumberRange':
        return 'I4', str(v[1] + 1)
    if kind == 'Range':
        return 'I4', str(v[2] + 1)
    if kind == 'AmountRange':
        return 'CY', str(v[1] + 100)
    if kind == 'AmountLimit':
        return 'CY', str((v[1] // 10000 + 1) * 10000)
    if kind == 'Flag':
        return 'BOOL', '1'
    if kind == 'InstructionCode':
        return 'I4', str(next(c for c in range(0, 1000) if c not in codes))
    return None


def amount_text(units):
    whole, fraction = divmod(units, 10000)
    text = f'{whole:,}'.replace(',', ' ')
    return text + (f'.{fraction:04d}'.rstrip('0') if fraction else '')


# ---- the record tables --------------------------------------------------------------------------
def enum_comments(text, name):
    """{value: its comment} of the enum class in text."""
    m = re.search(r'enum class ' + name + r'\b[^{]*\{(.*?)\};', text, re.S)
    if not m:
        raise ReferenceError(f'no enum class {name}')
    return {value: comment.strip() for value, comment in re.findall(r'(\w+),\s*//([^\n]*)', m.group(1))}


def described(comments, value):
    return comments.get(value, value)


def codec_comments(root):
    """The comments of the record codec's forms and trims."""
    text = read(root, f'{MODULE_SOURCES}/recordcodec.h')
    return enum_comments(text, 'Form'), enum_comments(text, 'Trim')


def dtaus_records(root):
    forms, trims = codec_comments(root)
    steps = enum_comments(read(root, f'{MODULE_SOURCES}/vqtaldtausformat.h'), 'Step')
    text = read(root, f'{MODULE_SOURCES}/vqtaldtausformat.cpp')
    records = {}
    for letter, body in re.findall(r'DtausFormat::k([ACE])Record = \{\{(.*?)\}\};', text, re.S):
        fields = []
        for entry in re.findall(r'\{(\.id = .*?)\}', body, re.S):
            m = re.match(r'\.id = "(\w+)",\s*\.offset = (\d+),\s*\.width = (\d+),\s*\.form = Form::(\w+)', entry)
            if not m:
                raise ReferenceError(f'cannot read the {letter} record field {entry}')
            form = m.group(4)
            step = re.search(r'\.step = Step::(\w+)', entry)
            trim = re.search(r'\.trim = Trim::(\w+)', entry)
            if form == 'Special':
                described_form = f'{step.group(1)}: {described(steps, step.group(1))}'
            else:
                described_form = f'{form}: {described(forms, form)}'
                if form in ('Text', 'NumericText'):
                    described_form += f', {described(trims, trim.group(1) if trim else "AsIs")}'
            if re.search(r'\.tested = false', entry):
                described_form += '; not tested'
            member = re.search(r'\.(?:text|number) = &\w+::m_(\w+)', entry)
            put = re.search(r'\.put\w+ = &(\w+)::put_(\w+)', entry)
            fields.append({'id': m.group(1), 'offset': int(m.group(2)), 'width': int(m.group(3)),
                           'form': described_form,
                           'property': put.group(2) if put else member.group(1) if member else ''})
        records[letter] = fields
    if sorted(records) != ['A', 'C', 'E']:
        raise ReferenceError('the DTAUS record tables A, C and E were not all found')
    parts = re.search(r'kMaxExtensionParts = (\d+);', text)
    return records, int(parts.group(1)) if parts else None


def dtazv_records(root):
    text = read(root, f'{MODULE_SOURCES}/vqtaldtazvformat.cpp')
    forms, _ = codec_comments(root)
    records = {}
    for letter, body in re.findall(r'k([QTZWV])Record = \{\{(.*?)\}\};', text, re.S):
        fields = []
        for kind, args in re.findall(r'\b[QTWV]::(Plain|Untested|Stored|Property)\((.*?)\),?\s*\n', body, re.S):
            parts = [a.strip() for a in args.split(',')]
            if kind == 'Untested':  # a field without an id, which the reader passes over
                parts.insert(0, 'nullptr')
            field_id = parts[0].strip('"') if parts[0] != 'nullptr' else ''
            form = parts[3].replace('Form::', '') if not re.fullmatch(r'k\w+', parts[3]) else 'Amount'
            prop = ''
            for part in parts[4:]:
                m = re.match(r'&I\w*::put_(\w+)|&\w+::m_(\w+)', part)
                if m:
                    prop = m.group(1) or m.group(2)
                    break
            fields.append({'id': field_id, 'offset': int(parts[1]), 'width': int(parts[2]),
                           'form': f'{form}: {described(forms, form)}',
                           'property': prop})
        records[letter] = fields
    if sorted(records) != ['Q', 'T', 'V', 'W', 'Z']:
        raise ReferenceError('the DTAZV record tables Q, T, Z, W and V were not all found')
    return records


def check_coverage(letter, fields):
    """The tables cover their records without gaps (the sources assert it; a misread would not)."""
    at = 0
    for field in fields:
        if field['offset'] != at:
            raise ReferenceError(f'{letter} record: field {field["id"]} at {field["offset"]}, expected {at}')
        at += field['width']
    return at


# ---- the probe ----------------------------------------------------------------------------------
def probe(bin_dir, requests):
    """Asks referenceprobe; {(object, property, request index): answer}."""
    with tempfile.TemporaryDirectory(prefix='vqreference-') as folder:
        env = dict(os.environ, VQ_REGISTRY=os.path.join(folder, 'registry.hive'))
        subprocess.run([os.path.join(bin_dir, 'vqregsvr'), '/s', os.path.join(bin_dir, 'VQTALDT2.so')],
                       env=env, check=True)
        lines = ''.join('\t'.join(r) + '\n' for r in requests)
        done = subprocess.run([os.path.join(bin_dir, 'referenceprobe')], input=lines, env=env, check=True,
                              capture_output=True, text=True, encoding='utf-8')
    answers = [line.split('\t', 2)[2].strip() for line in done.stdout.splitlines()]
    if len(answers) != len(requests):
        raise ReferenceError(f'referenceprobe answered {len(answers)} of {len(requests)} requests')
    return answers


# ---- the document -------------------------------------------------------------------------------
def cell(text):
    text = str(text).replace('|', '\\|')
    # Long runs of one character (the refused examples) as "character × count".
    return re.sub(r'([A-Z])\1{11,}', lambda m: f'{m.group(1)}×{len(m.group(0))}', text)


def type_name(entry):
    if entry is None:
        return ''
    if entry['vt'] == 'VT_DISPATCH':
        return entry['cpp'].rstrip('*') + '*'
    return TYPE_NAMES.get(entry['vt'], entry['vt'])


def generate(root, bin_dir):
    unit = vqidl.Parser(read(root, IDL), IDL).parse()
    compiler = vqidl.Compiler(unit, IDL)
    library = unit['library']
    limits = constants(root)
    codes = instruction_codes(root)
    found = re.search(r'^\s*(?:4|IDS_INVALID_VALUE)\s+"([^"]*)"', read(root, RC), re.M)
    if not found:
        raise ReferenceError(f'{RC}: no invalid-value string IDS_INVALID_VALUE')
    message = found.group(1)

    dtaus, extension_parts = dtaus_records(root)
    records = dict(dtaus)
    records.update(dtazv_records(root))
    lengths = {letter: check_coverage(letter, fields) for letter, fields in records.items()}

    # Which class answers for each interface (the default one first), and the setters' rules.
    coclasses = library['coclasses']
    owner = {}
    for coclass in coclasses:
        for impl in coclass['impls']:
            owner.setdefault(impl['name'], coclass['name'])
    rules = {c: rules_of(root, c, limits) for c in CLASS_RECORDS}

    # Everything the module is asked: each readable property of a new object, each checked setter.
    requests, rows = [], []
    for interface in compiler.unit['interfaces']:
        cls = owner.get(interface['name'])
        by_name = {}
        for member in interface['members']:
            by_name.setdefault(member['name'], []).append(member)
        for name, members in by_name.items():
            kinds = {m['kind'] for m in members}
            get = next((m for m in members if m['kind'] == vqidl.INVOKE_PROPERTYGET), None)
            put = next((m for m in members if m['kind'] == vqidl.INVOKE_PROPERTYPUT), None)
            row = {'interface': interface['name'], 'name': name, 'dispid': members[0]['dispid'],
                   'class': cls, 'get': get, 'put': put, 'kinds': kinds, 'members': members}
            if get and not [p for p in get['params'] if p is not get['retval']] and cls in PROBED_CLASSES:
                row['default'] = len(requests)
                requests.append([cls, name, 'get'])
            if put and cls in CLASS_RECORDS:
                found = rules[cls].get(name)
                if found is None:
                    raise ReferenceError(f'{cls}: no rule found for put_{name}')
                row['rules'] = found
                row['examples'] = []
                for rule in found:
                    example = rule_example(rule, codes)
                    if example:
                        row['examples'].append((example, len(requests)))
                        requests.append([cls, name, example[0], example[1]])
            rows.append(row)
    answers = probe(bin_dir, requests)

    out = []
    w = out.append
    w('# VQTALDT2 reference for client programmers\n')
    w('Generated by the build (`platform/tools/vqreference.py`, target `reference`) from the IDL, the '
      'property checks and the record tables of the module\'s sources, with each new object\'s values '
      'and each refusal asked of the module itself through `IDispatch`. Do not edit: after a change, '
      'copy `build/plain/doc/reference.md` here (the test `ReferenceIsCurrent` fails until then).\n')
    w(f'Type library `{library["name"]}` {{{vqidl.parse_guid(library["attrs"]["uuid"], IDL)}}}, version '
      f'{library["attrs"].get("version", "")}: "{vqidl.unquote(library["attrs"].get("helpstring", ""))}".\n')

    w('## Classes\n')
    w('| class | ProgID | created by | interfaces (default first) |')
    w('|---|---|---|---|')
    for coclass in coclasses:
        creatable = 'noncreatable' not in coclass['attrs']
        made = 'CoCreateInstance' if creatable else {
            'TALDTAUSRecord': 'TALDTAUSFile.RecordAdd', 'TALDTAZVRecord': 'TALDTAZVFile.RecordAdd',
            'TALDTAZV_W_Records': 'TALDTAZVRecord.ReportingRecordsW',
            'TALDTAZV_V_Records': 'TALDTAZVRecord.ReportingRecordsV'}.get(coclass['name'], 'its owner')
        impls = sorted(coclass['impls'], key=lambda i: 'default' not in i['attrs'])
        w(f'| `{coclass["name"]}` | "Veltrion.{coclass["name"]}" | {made} | '
          + ', '.join(f'`{i["name"]}`' for i in impls) + ' |')
    w('')

    w('## Errors\n')
    w(f'A setter refuses a value with `E_INVALIDARG` and an error object (`GetErrorInfo`, through '
      f'`IDispatch` the `EXCEPINFO`) whose description is string 4 of the module (`IDS_INVALID_VALUE`), "{message}", with the '
      f'field id and the refused value as the check saw it; its source is the class\'s versioned ProgID '
      f'("Veltrion.TALDTAUSFile.1"). Field ids are those of the format\'s description (A3, C14a, Q5, T16 '
      f'...), for the reporting records and the flags V4 to V6 the property name or their own id. '
      f'In the tables, `A×n` stands for n times the letter A.\n')

    w('## Interfaces\n')
    w('Dispatch ids are those of the type library (`GetIDsOfNames` gives the same). Width is the '
      'field\'s width in its record (a multi-line field: all its lines). The default is what a new '
      'object answers (a new record: as its file made it).\n')
    for interface in compiler.unit['interfaces']:
        name = interface['name']
        w(f'### {name}\n')
        w(f'"{interface["help"]}", IID {{{interface["uuid"]}}}, derived from `{interface["base"]}`'
          + (', dual' if interface['flags'] & vqidl.TYPEFLAG_FDUAL else '')
          + (f'; implemented by `{owner[name]}`' if name in owner else '') + '.\n')
        w('| member | kind | type | dispatch id | field id | width | check | default | refused, for example |')
        w('|---|---|---|---|---|---|---|---|---|')
        for row in (r for r in rows if r['interface'] == name):
            get, put = row['get'], row['put']
            if get or put:
                kind = 'property' if get and put else 'read-only property' if get else 'write-only property'
                typ = type_name(get['retval']) if get else type_name(put['params'][-1])
                indexes = [p for p in (get or put)['params'] if p is not (get or put)['retval']]
                if put and not get:
                    indexes = indexes[:-1]
                if get and indexes:
                    typ = f'({", ".join(type_name(p) + " " + p["name"] for p in indexes)}) → {typ}'
            else:
                kind = 'method'
                member = row['members'][0]
                params = []
                for p in member['params']:
                    if p is member['retval']:
                        continue
                    text = f'{type_name(p)} {p["name"]}'
                    if p['default'] is not None:
                        text += f' = {p["default"][1]}'
                    params.append(text)
                typ = f'({", ".join(params)})' + (f' → {type_name(member["retval"])}' if member['retval'] else '')
            field_ids, widths, checks, examples = [], [], [], []
            for rule in row.get('rules', []):
                field_id = rule_field_id(rule)
                checks.append(rule_limit(rule, codes))
                if field_id:
                    field_ids.append(field_id)
            cls = row['class']
            fields = [f for letter in CLASS_RECORDS.get(cls, ()) for f in records[letter]]
            matched = [f for f in fields if f['property'] == row['name']] or \
                [f for f in fields if f['id'] and f['id'] in field_ids]
            for field in matched:
                widths.append(str(field['width']) if field['id'] in (row['name'], *field_ids)
                              else f'{field["width"]} ({field["id"]})')
                if field['id'] and not field_ids:
                    field_ids.append(field['id'])
            for (typ_value, index) in row.get('examples', []):
                shown = f'"{typ_value[1]}"' if typ_value[0] == 'BSTR' else typ_value[1]
                if typ_value[0] == 'CY':
                    shown = amount_text(int(typ_value[1]))
                example = f'{shown} → {answers[index]}'
                if example not in examples:
                    examples.append(example)
            default = answers[row['default']] if 'default' in row else ''
            w('| ' + ' | '.join(cell(c) for c in (
                f'`{row["name"]}`', kind, typ, f'0x{row["dispid"] & 0xFFFFFFFF:08X}' if row['dispid'] >= 0x10000
                else str(row['dispid']), ', '.join(dict.fromkeys(field_ids)), ', '.join(dict.fromkeys(widths)),
                '; '.join(dict.fromkeys(checks)), default, '; '.join(examples))) + ' |')
        w('')

    w('## Record layouts\n')
    w('Offsets count from 0 within the record; every byte of a record belongs to one field. A DTAUS '
      'record is written in DIN 66003 (Ä Ö Ü ß as [ \\ ] ~), a DTAZV record in its character set.\n')
    for letter in ('A', 'C', 'E', 'Q', 'T', 'Z', 'W', 'V'):
        w(f'### {RECORD_FORMAT[letter]} {RECORD_TITLE[letter]}\n')
        w('| field | offset | width | form | property |')
        w('|---|---|---|---|---|')
        for field in records[letter]:
            w(f'| {field["id"] or "-"} | {field["offset"]} | {field["width"]} | {field["form"]} | '
              f'{("`" + field["property"] + "`") if field["property"] else ""} |')
        w('')
        if letter == 'C' and extension_parts:
            w(f'The fixed part ({lengths["C"]} bytes) is followed by up to {extension_parts} extension parts '
              '(type 01 further lines of `HisName`, 02 of `Purpose`, 03 of `MyName`; each 2 digits of type '
              'and 27 characters); the record fills whole 128-byte blocks.\n')
    w('## XML forms\n')
    w('`ITALTransmogrify::GetXML` writes, and `PutXML` accepts, documents valid against these DTDs, '
      'which the module carries as resources; `PutXML` checks the root element against them whatever '
      'the document declares. Amounts are `VALUE` elements (magnitude as text, sign in `PREFIX`, '
      'currency in `CURRENCY`), dates empty `DATE` elements with `YEAR`, `MONTH` and `DAY`.\n')
    for form, path in DTDS:
        w(f'### {form}\n')
        w('```dtd')
        w(read(root, path).rstrip('\n'))
        w('```\n')
    return '\n'.join(out).rstrip('\n') + '\n'


def main(argv):
    parser = argparse.ArgumentParser(description='Writes or checks the client programmers\' reference.')
    parser.add_argument('--source', help='the source tree')
    parser.add_argument('--bin', help='the folder of the built programs and modules')
    parser.add_argument('--output', help='the reference to write')
    parser.add_argument('--compare', nargs=2, metavar=('GENERATED', 'COMMITTED'))
    args = parser.parse_args(argv)
    if args.compare:
        with open(args.compare[0], encoding='utf-8') as f:
            generated = f.read()
        try:
            with open(args.compare[1], encoding='utf-8') as f:
                committed = f.read()
        except OSError:
            committed = ''
        if generated == committed:
            return 0
        sys.stdout.writelines(difflib.unified_diff(committed.splitlines(True), generated.splitlines(True),
                                                   args.compare[1], args.compare[0]))
        print(f'vqreference: {args.compare[1]} is not current: copy {args.compare[0]} over it')
        return 1
    if not (args.source and args.bin and args.output):
        parser.error('--source, --bin and --output are needed to write the reference')
    try:
        text = generate(args.source, args.bin)
    except (ReferenceError, vqidl.IdlError, subprocess.CalledProcessError, OSError) as error:
        print(f'vqreference: error: {error}', file=sys.stderr)
        return 1
    vqidl.write_if_changed(args.output, text)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
