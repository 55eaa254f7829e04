#!/usr/bin/env python3
"""vqrc: the resource compiler of the platform layer.

Reads a resource script in a subset of the standard .rc syntax and writes a C++ source that
defines the binary's resource directory (the exported table vqResourceDirectory that the
runtime's FindResourceA, LoadStringA and friends search). Understood:

  // and /* */ comments; #define NAME value; #include "header" (for its #defines); other
  preprocessor lines are ignored.
  LANGUAGE primary, sub                      the language of the resources that follow
  STRINGTABLE [LANGUAGE p, s] BEGIN id "text" ... END
  id TYPE "file"                             TYPE a number or a name (RCDATA, HTML, MANIFEST
                                             are the standard numbers 10, 23, 24)
  id VERSIONINFO  FILEVERSION a,b,c,d  PRODUCTVERSION a,b,c,d  [FILEFLAGSMASK/FILEFLAGS/FILEOS/
                  FILETYPE/FILESUBTYPE n] BEGIN BLOCK "StringFileInfo" BEGIN BLOCK "040704b0"
                  BEGIN VALUE "Key", "text" ... END END BLOCK "VarFileInfo" BEGIN VALUE
                  "Translation", 0x407, 1200 END END

The script and the files it names are UTF-8. String-table texts are stored in Windows-1252, the
8-bit form LoadStringA hands out; a text that Windows-1252 cannot hold is an error. Files are
searched in the folders given with --search, in that order.

usage: vqrc.py SCRIPT --output OUT.cpp [--search DIR]... [--depfile FILE]
"""

import argparse
import os
import re
import struct
import sys

RT_STRING = 6
RT_VERSION = 16
STANDARD_TYPES = {"RCDATA": 10, "HTML": 23, "MANIFEST": 24}
PREDEFINED = {
    "LANG_NEUTRAL": 0x00, "LANG_GERMAN": 0x07, "LANG_ENGLISH": 0x09,
    "SUBLANG_NEUTRAL": 0x00, "SUBLANG_DEFAULT": 0x01, "SUBLANG_GERMAN": 0x01,
    "SUBLANG_ENGLISH_US": 0x01,
    "VS_FF_DEBUG": 0x1, "VS_FF_PRERELEASE": 0x2, "VS_FF_PATCHED": 0x4, "VS_FFI_FILEFLAGSMASK": 0x3F,
    "VOS_NT_WINDOWS32": 0x40004, "VOS__WINDOWS32": 0x4, "VFT_DLL": 0x2, "VFT_APP": 0x1,
    "VFT2_UNKNOWN": 0x0,
}
MEMORY_FLAGS = {"DISCARDABLE", "PRELOAD", "LOADONCALL", "MOVEABLE", "FIXED", "PURE", "IMPURE"}


class RcError(Exception):
    pass


class Token:
    def __init__(self, kind, value, line):
        self.kind, self.value, self.line = kind, value, line

    def __repr__(self):
        return f"{self.kind}:{self.value!r}"


TOKEN_RE = re.compile(r'''
    (?P<space>[ \t\r]+) |
    (?P<newline>\n) |
    (?P<linecomment>//[^\n]*) |
    (?P<blockcomment>/\*.*?\*/) |
    (?P<string>L?"(?:[^"\\\n]|\\.|"")*") |
    (?P<number>0[xX][0-9a-fA-F]+[lLuU]*|[0-9]+[lLuU]*) |
    (?P<name>[A-Za-z_][A-Za-z0-9_.]*) |
    (?P<punct>[,|+(){}\-])
''', re.VERBOSE | re.DOTALL)

ESCAPES = {"n": "\n", "t": "\t", "r": "\r", "a": "\a", "\\": "\\", '"': '"', "0": "\0"}


def unquote(text, line):
    body = text[2:-1] if text.startswith("L") else text[1:-1]
    out, i = [], 0
    while i < len(body):
        c = body[i]
        if c == '"' and body[i + 1:i + 2] == '"':
            out.append('"')
            i += 2
        elif c == "\\" and i + 1 < len(body):
            nxt = body[i + 1]
            if nxt == "x":
                digits = re.match(r"[0-9a-fA-F]{1,4}", body[i + 2:])
                if not digits:
                    raise RcError(f"line {line}: bad \\x escape")
                out.append(chr(int(digits.group(0), 16)))
                i += 2 + len(digits.group(0))
            elif nxt in "01234567" and re.match(r"[0-7]{1,3}", body[i + 1:]):
                digits = re.match(r"[0-7]{1,3}", body[i + 1:]).group(0)
                out.append(chr(int(digits, 8)))
                i += 1 + len(digits)
            else:
                out.append(ESCAPES.get(nxt, "\\" + nxt))
                i += 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


def tokenize(text):
    tokens, line, position = [], 1, 0
    while position < len(text):
        match = TOKEN_RE.match(text, position)
        if not match:
            raise RcError(f"line {line}: unexpected character {text[position]!r}")
        kind = match.lastgroup
        value = match.group(0)
        if kind == "string":
            tokens.append(Token("string", unquote(value, line), line))
        elif kind == "number":
            tokens.append(Token("number", int(value.rstrip("lLuU"), 0), line))
        elif kind in ("name", "punct"):
            tokens.append(Token(kind, value, line))
        line += value.count("\n")
        position = match.end()
    return tokens


def read_defines(text, defines):
    for match in re.finditer(r"^[ \t]*#[ \t]*define[ \t]+([A-Za-z_]\w*)[ \t]+([^\n]*?)[ \t]*(?://[^\n]*)?$",
                             text, re.MULTILINE):
        value = match.group(2).strip().strip("()").rstrip("lLuU")
        try:
            defines[match.group(1)] = int(value, 0)
        except ValueError:
            pass


class Compiler:
    def __init__(self, search):
        self.search = search
        self.defines = dict(PREDEFINED)
        self.language = 0
        self.resources = []          # (type, name, language, bytes); type/name int or str
        self.strings = {}            # language -> {id: bytes}
        self.dependencies = []

    def find(self, name, line):
        for folder in self.search:
            path = os.path.join(folder, name)
            if os.path.isfile(path):
                self.dependencies.append(os.path.abspath(path))
                return path
        raise RcError(f"line {line}: file {name!r} not found in {', '.join(self.search)}")

    # ---- the preprocessor subset ---------------------------------------------------------------
    def preprocess(self, text):
        lines = []
        for raw in text.split("\n"):
            stripped = raw.strip()
            if stripped.startswith("#"):
                include = re.match(r'#\s*include\s*[<"]([^>"]+)[>"]', stripped)
                if include:
                    header = self.find(include.group(1), "#include")
                    with open(header, encoding="utf-8") as f:
                        read_defines(f.read(), self.defines)
                else:
                    read_defines(stripped, self.defines)
                lines.append("")
            else:
                lines.append(raw)
        return "\n".join(lines)

    # ---- parsing -------------------------------------------------------------------------------
    def compile(self, text):
        self.tokens = tokenize(self.preprocess(text))
        self.at = 0
        while self.at < len(self.tokens):
            self.statement()
        for language, table in sorted(self.strings.items()):
            self.add_string_blocks(language, table)

    def peek(self, offset=0):
        index = self.at + offset
        return self.tokens[index] if index < len(self.tokens) else None

    def take(self, kind=None, value=None):
        token = self.peek()
        if token is None:
            raise RcError("unexpected end of script")
        if (kind and token.kind != kind) or (value and str(token.value).upper() != value):
            raise RcError(f"line {token.line}: expected {value or kind}, found {token.value!r}")
        self.at += 1
        return token

    def is_word(self, word, offset=0):
        token = self.peek(offset)
        return token is not None and token.kind == "name" and token.value.upper() == word

    # A block that the script leaves open is an error of the script, not of the compiler.
    def is_begin(self):
        if self.peek() is None:
            raise RcError("unexpected end of script")
        return self.is_word("BEGIN") or self.peek().value == "{"

    def is_end(self):
        if self.peek() is None:
            raise RcError("unexpected end of script")
        return self.is_word("END") or self.peek().value == "}"

    def begin(self):
        if not self.is_begin():
            raise RcError(f"line {self.peek().line if self.peek() else '?'}: expected BEGIN")
        self.at += 1

    def value(self):
        """A number: literals, #defined names, parentheses, | and +."""
        result = self.term()
        while self.peek() and self.peek().value in ("|", "+"):
            op = self.take().value
            right = self.term()
            result = result | right if op == "|" else result + right
        return result

    def term(self):
        token = self.take()
        if token.value == "(":
            result = self.value()
            self.take("punct", ")")
            return result
        if token.value == "-":
            return -self.term()
        if token.kind == "number":
            return token.value
        if token.kind == "name" and token.value in self.defines:
            return self.defines[token.value]
        raise RcError(f"line {token.line}: expected a number, found {token.value!r}")

    def name_or_number(self, token):
        if token.kind == "number":
            return token.value
        if token.value in self.defines:
            return self.defines[token.value]
        return token.value.upper()

    def statement(self):
        token = self.peek()
        if self.is_word("LANGUAGE"):
            self.take()
            self.language = self.language_pair()
        elif self.is_word("STRINGTABLE"):
            self.take()
            self.string_table()
        elif token.kind in ("name", "number"):
            self.take()
            name = self.name_or_number(token)
            if self.is_word("VERSIONINFO"):
                self.take()
                self.version_info(name)
            else:
                self.file_resource(name, token.line)
        else:
            raise RcError(f"line {token.line}: unexpected {token.value!r}")

    def language_pair(self):
        primary = self.value()
        self.take("punct", ",")
        sub = self.value()
        return (sub << 10) | primary

    def string_table(self):
        language = self.language
        while not self.is_begin():
            if self.is_word("LANGUAGE"):
                self.take()
                language = self.language_pair()
            elif self.peek() and self.peek().kind == "name" and self.peek().value.upper() in MEMORY_FLAGS:
                self.take()
            else:
                raise RcError(f"line {self.peek().line}: unexpected {self.peek().value!r} in STRINGTABLE")
        self.begin()
        table = self.strings.setdefault(language, {})
        while not self.is_end():
            line = self.peek().line
            number = self.value()
            if self.peek() and self.peek().value == ",":
                self.take()
            text = self.take("string").value
            if number in table:
                raise RcError(f"line {line}: string {number} defined twice")
            try:
                table[number] = text.encode("cp1252")
            except UnicodeEncodeError:
                raise RcError(f"line {line}: string {number} has a character that Windows-1252 cannot hold")
        self.take()

    def file_resource(self, name, line):
        type_token = self.take()
        if type_token.kind == "number":
            kind = type_token.value
        elif type_token.kind == "name":
            upper = type_token.value.upper()
            kind = STANDARD_TYPES.get(upper, self.defines.get(type_token.value, upper))
        else:
            raise RcError(f"line {line}: expected a resource type")
        while self.peek() and self.peek().kind == "name" and self.peek().value.upper() in MEMORY_FLAGS:
            self.take()
        file_name = self.take("string").value
        with open(self.find(file_name, line), "rb") as f:
            self.resources.append((kind, name, self.language, f.read()))

    # ---- VERSIONINFO ---------------------------------------------------------------------------
    def version_info(self, name):
        fixed = {"FILEVERSION": (0, 0, 0, 0), "PRODUCTVERSION": (0, 0, 0, 0), "FILEFLAGSMASK": 0,
                 "FILEFLAGS": 0, "FILEOS": 0, "FILETYPE": 0, "FILESUBTYPE": 0}
        while not self.is_begin():
            word = self.take("name").value.upper()
            if word not in fixed:
                raise RcError(f"line {self.peek().line}: unknown VERSIONINFO statement {word}")
            if word in ("FILEVERSION", "PRODUCTVERSION"):
                parts = [self.value()]
                while self.peek() and self.peek().value == ",":
                    self.take()
                    parts.append(self.value())
                fixed[word] = tuple((parts + [0, 0, 0, 0])[:4])
            else:
                fixed[word] = self.value()
        self.begin()
        children = []
        while not self.is_end():
            children.append(self.version_block())
        self.take()
        fv, pv = fixed["FILEVERSION"], fixed["PRODUCTVERSION"]
        fixed_info = struct.pack("<13I", 0xFEEF04BD, 0x00010000, (fv[0] << 16) | fv[1], (fv[2] << 16) | fv[3],
                                 (pv[0] << 16) | pv[1], (pv[2] << 16) | pv[3], fixed["FILEFLAGSMASK"],
                                 fixed["FILEFLAGS"], fixed["FILEOS"], fixed["FILETYPE"], fixed["FILESUBTYPE"], 0, 0)
        data = version_node("VS_VERSION_INFO", fixed_info, False, children)
        self.resources.append((RT_VERSION, name, self.language, data))

    def version_block(self):
        """BLOCK "key" BEGIN ... END, or VALUE "key", items."""
        word = self.take("name").value.upper()
        key = self.take("string").value
        if word == "BLOCK":
            self.begin()
            children = []
            while not self.is_end():
                children.append(self.version_block())
            self.take()
            return version_node(key, b"", True, children)
        if word != "VALUE":
            raise RcError(f"expected BLOCK or VALUE, found {word}")
        texts, numbers = [], []
        while self.peek() and self.peek().value == ",":
            self.take()
            if self.peek().kind == "string":
                texts.append(self.take().value)
            else:
                numbers.append(self.value())
        if texts:
            return version_node(key, "".join(texts), True, [])
        return version_node(key, b"".join(struct.pack("<H", n & 0xFFFF) for n in numbers), False, [])

    # ---- string tables -------------------------------------------------------------------------
    def add_string_blocks(self, language, table):
        blocks = {}
        for number, text in table.items():
            if len(text) > 0xFFFF:
                raise RcError(f"string {number} is too long")
            blocks.setdefault(number >> 4, {})[number & 15] = text
        for block, texts in sorted(blocks.items()):
            data = b"".join(struct.pack("<H", len(texts.get(i, b""))) + texts.get(i, b"") for i in range(16))
            self.resources.append((RT_STRING, block + 1, language, data))


def pad4(data):
    return data + b"\0" * (-len(data) % 4)


def version_node(key, value, is_text, children):
    """One node of a version block: wLength, wValueLength, wType, key, value, children."""
    if is_text and isinstance(value, str):
        value_bytes = (value + "\0").encode("utf-16-le") if value or not children else b""
        value_length = len(value_bytes) // 2
    else:
        value_bytes = value
        value_length = len(value_bytes)
    body = pad4(struct.pack("<HHH", 0, value_length, 1 if is_text else 0) + (key + "\0").encode("utf-16-le"))
    body += value_bytes
    for child in children:
        body = pad4(body) + child
    return struct.pack("<H", len(body)) + body[2:]


def c_string(text):
    return '"' + "".join(c if c.isalnum() or c in "_ .-" else f"\\{ord(c):03o}" for c in text) + '"'


def emit(resources, source_name):
    out = [f"// Generated by vqrc from {source_name}; do not edit.",
           "#include <vqresourcedirectory.h>", "", "namespace {"]
    for index, (_, _, _, data) in enumerate(resources):
        # One NUL after the data, outside its size, so that text resources may be read as strings.
        body = data + b"\0"
        rows = [", ".join(str(b) for b in body[i:i + 24]) for i in range(0, len(body), 24)]
        out.append(f"alignas(8) const unsigned char kResource{index}[] = {{\n    " + ",\n    ".join(rows) + "};")
    out.append("const VqResourceEntry kEntries[] = {")
    for index, (kind, name, language, data) in enumerate(resources):
        type_name, type_id = (c_string(kind), 0) if isinstance(kind, str) else ("nullptr", kind)
        entry_name, entry_id = (c_string(name), 0) if isinstance(name, str) else ("nullptr", name)
        out.append(f"    {{{type_name}, {type_id}u, {entry_name}, {entry_id}u, {language}u, kResource{index}, "
                   f"{len(data)}ul}},")
    if not resources:
        out.append("    {nullptr, 0u, nullptr, 0u, 0u, nullptr, 0ul},")
    out.append("};")
    out.append("}  // namespace")
    out.append("")
    out.append('extern "C" __attribute__((visibility("default"))) const VqResourceDirectory vqResourceDirectory = {')
    out.append(f"    kVqResourceDirectoryVersion, {len(resources)}u, kEntries}};")
    return "\n".join(out) + "\n"


def main():
    parser = argparse.ArgumentParser(description="Compiles a resource script into a C++ resource directory.")
    parser.add_argument("script")
    parser.add_argument("--output", required=True)
    parser.add_argument("--search", action="append", default=[])
    parser.add_argument("--depfile")
    args = parser.parse_args()
    search = args.search or [os.path.dirname(os.path.abspath(args.script))]
    compiler = Compiler(search)
    try:
        with open(args.script, encoding="utf-8-sig") as f:
            compiler.compile(f.read())
    except (RcError, OSError, UnicodeDecodeError) as error:
        print(f"vqrc: {args.script}: {error}", file=sys.stderr)
        return 1
    text = emit(compiler.resources, os.path.basename(args.script))
    if not os.path.exists(args.output) or open(args.output, encoding="utf-8").read() != text:
        with open(args.output, "w", encoding="utf-8") as f:
            f.write(text)
    if args.depfile:
        def escape(path):
            return path.replace(" ", "\\ ")
        with open(args.depfile, "w", encoding="utf-8") as f:
            f.write(f"{escape(os.path.abspath(args.output))}: " +
                    " ".join(escape(p) for p in [os.path.abspath(args.script)] + compiler.dependencies) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
