// vqCOM::BString: NULL as the empty string, comparison, trimming, cutting, numbers, narrowing.
#include "vqcombstring.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>

namespace {

using vqCOM::BString;

// The held text as 8-bit (low bytes), with "<NULL>" for a NULL BSTR, for readable comparisons.
std::string Text(const BString& s) {
    // Length() is 0 both for NULL and for a zero-length BSTR, so only Get() tells them apart. A
    // zero-length BSTR gives "" here, and a test expecting "<NULL>" then fails.
    if (s.Get() == nullptr) return "<NULL>";
    std::string out;
    // Runs by the stored length and not up to a terminator, so embedded NULs stay visible. U+20AC
    // would come out as the byte 0xAC.
    for (UINT i = 0; i < s.Length(); ++i) out += static_cast<char>(s.c_str()[i] & 0xFF);
    return out;
}

TEST(vqcom_BString, EmptyInputsHoldNull) {
    const BString fromEmpty("");
    // The count decides, not the text: "abc" with count 0 is still an empty input.
    const BString fromCount("abc", 0);
    const BString fromWide(u"abc", 0);
    for (const BString* s : {&fromEmpty, &fromCount, &fromWide}) {
        EXPECT_EQ(s->Get(), nullptr);
        EXPECT_EQ(s->Length(), 0u);
        // Has to be an ASSERT because the next line reads through the pointer. Get() is NULL for
        // these strings, yet c_str() must still give a readable terminator.
        ASSERT_NE(s->c_str(), nullptr);
        EXPECT_EQ(s->c_str()[0], 0);
        EXPECT_TRUE(*s == "");
    }
    // SysAllocStringLen with length 0 gives a non-NULL BSTR, the second form of an empty string.
    // It must compare equal to the NULL form.
    BSTR zeroLength = SysAllocStringLen(nullptr, 0);
    BString other(zeroLength, false);
    EXPECT_EQ(fromEmpty.CompareNoCase(other), 0);
    // A copy of a non-NULL empty BSTR stays non-NULL.
    BSTR copy = BString::Copy(other.Get());
    EXPECT_NE(copy, nullptr);
    EXPECT_EQ(SysStringLen(copy), 0u);
    // Copy returns a bare BSTR that no BString owns, so the test frees it.
    SysFreeString(copy);
}

TEST(vqcom_BString, CompareNoCaseFoldsOnlyAsciiLetters) {
    struct Case {
        const char* name;
        const char* left;
        const char* right;
        int sign;
    };
    // The umlaut literals are split after the escape because a hex escape takes in every hex digit
    // that follows, and b is one.
    constexpr Case kCases[] = {
        {"letters", "abc", "ABC", 0},
        {"empty against text", "", "x", -1},
        {"text against empty", "x", "", 1},
        {"umlaut not folded",
         "\xC4"
         "b",
         "\xE4"
         "b",
         -1},
        {"order", "abc", "abd", -1},
        {"prefix", "ab", "abc", -1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const int result = BString(c.left).CompareNoCase(BString(c.right));
        // Only the sign of the comparison counts. The expression reduces a result to -1, 0 or 1,
        // so a difference of 32 becomes 1.
        EXPECT_EQ((result > 0) - (result < 0), c.sign);
    }
    EXPECT_TRUE(BString("dtaus") == "DTAUS");
}

TEST(vqcom_BString, TrimAndMid) {
    struct Case {
        const char* name;
        // A std::string carries its own length, which the row ending in NULs needs: its input is
        // three characters long, not one.
        std::string input;
        void (*operation)(BString&);
        const char* expected;
    };
    // Mid takes a zero-based start and a count, and cuts the count to what is left: Mid(4, 10) on
    // six characters gives the last two. A result without characters becomes NULL, not a
    // zero-length BSTR. In the two self-append rows the source lies in the string's own buffer, so
    // that buffer must stay valid until its text has been copied.
    const Case kCases[] = {
        {"TrimLeft", "  a b ", [](BString& s) { s.TrimLeft(); }, "a b "},
        {"TrimRight", " a b  ", [](BString& s) { s.TrimRight(); }, " a b"},
        {"Trim of blanks", "   ", [](BString& s) { s.Trim(); }, "<NULL>"},
        {"TrimRight of NULs", std::string("a\0\0", 3), [](BString& s) { s.TrimRight(); }, "a"},
        {"TrimLeft keeps a tab", "\tx", [](BString& s) { s.TrimLeft(); }, "\tx"},
        {"Mid inside", "abcdef", [](BString& s) { s.Mid(2, 3); }, "cde"},
        {"Mid past the end", "abcdef", [](BString& s) { s.Mid(4, 10); }, "ef"},
        {"Mid at the end", "abcdef", [](BString& s) { s.Mid(6, 1); }, "<NULL>"},
        {"Mid count 0", "abcdef", [](BString& s) { s.Mid(0, 0); }, "<NULL>"},
        {"MakeUpper cp1252",
         "stra\xDF"
         "e \xE4",
         [](BString& s) { s.MakeUpper(); },
         "STRA\xDF"
         "E \xC4"},
        {"Append", "a", [](BString& s) { s.Append("b"); }, "ab"},
        {"Append to itself", "ab", [](BString& s) { s += s; }, "abab"},
        {"Append a part of itself", "abcdef", [](BString& s) { s.Append(s.c_str() + 2, 3); }, "abcdefcde"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        BString s(c.input.data(), static_cast<UINT>(c.input.size()));
        c.operation(s);
        EXPECT_EQ(Text(s), c.expected);
    }
    BString empty;
    empty.Mid(1, 2);
    EXPECT_EQ(empty.Get(), nullptr);
    // The static Append works on the address of a bare BSTR. Adding zero characters must not turn
    // NULL into an allocated empty string.
    BString::Append(empty.GetAddress(), "x", 0);
    EXPECT_EQ(empty.Get(), nullptr);
}

TEST(vqcom_BString, ParseLeadingNumber) {
    struct Case {
        const char* name;
        const char* input;
        // Decides only whether the digits read are cut from the string; the returned value is the
        // same either way.
        bool remove;
        ULONG value;
        const char* rest;
    };
    // The wrap row is 2^32 + 1, which leaves 1 in a 32-bit ULONG, so a large number is not
    // reported as an error. A result of 0 can mean the number zero or no leading digit; with
    // remove set, unchanged text shows that nothing was read.
    constexpr Case kCases[] = {
        {"digits then text", "0042xyz", false, 42, "0042xyz"},
        {"digits removed", "0042xyz", true, 42, "xyz"},
        {"no leading digit", "x42", true, 0, "x42"},
        {"leading blank", " 42", false, 0, " 42"},
        {"wraps modulo 2^32", "4294967297", false, 1, "4294967297"},
        {"only digits removed", "12", true, 12, "<NULL>"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        BString s(c.input);
        EXPECT_EQ(s.ParseLeadingNumber(c.remove), c.value);
        EXPECT_EQ(Text(s), c.rest);
    }
    EXPECT_EQ(BString().ParseLeadingNumber(true), 0u);
}

TEST(vqcom_BString, NarrowAndWidenByteForUnit) {
    BString ab("AB");
    char buffer[4] = {'x', 'x', 'x', 'x'};
    ab.CopyTo(buffer, 2);
    EXPECT_EQ(std::string(buffer, 4), "ABxx");  // exactly the text, no terminator
    // Count 0 means the whole text plus a terminator. Three bytes are written here, so the last x
    // survives.
    ab.CopyTo(buffer, 0);
    EXPECT_EQ(std::string(buffer, 4), std::string("AB\0x", 4));
    buffer[0] = 'x';
    BString().CopyTo(buffer, 0);
    EXPECT_EQ(buffer[0], '\0');

    EXPECT_EQ(BString("\xE4").c_str()[0], u'\u00E4');
    BString euro(u"\u20AC", 1);
    euro.CopyTo(buffer, 1);
    // Narrowing keeps the low byte of 0x20AC, which is 0xAC. A conversion to code page 1252 would
    // give 0x80 instead.
    EXPECT_EQ(static_cast<unsigned char>(buffer[0]), 0xAC);

    std::ostringstream out;
    // The explicit count carries the embedded NUL across. The temporary std::string lives until
    // the end of this statement, long enough for the constructor to read it.
    BString withNul(std::string("a\0b", 3).data(), 3);
    // BSTR is a plain character pointer, so argument-dependent lookup does not search vqCOM for
    // the operator; it has to be named in full.
    vqCOM::operator<<(out, withNul.Get());
    EXPECT_EQ(out.str(), std::string("a\0b", 3));
}

TEST(vqcom_BString, OwnershipAndCopies) {
    BSTR raw = SysAllocString(u"take");
    // With false the BString takes over this very BSTR, so the test must not free raw. With true,
    // as below, it makes its own copy and raw stays with its owner.
    BString taken(raw, false);
    EXPECT_EQ(taken.Get(), raw);
    BString copied(raw, true);
    EXPECT_NE(copied.Get(), raw);
    EXPECT_EQ(copied.CompareNoCase(taken), 0);

    BString assigned;
    assigned = taken;
    EXPECT_NE(assigned.Get(), taken.Get());
    // Self-assignment must not free the old text before it has been copied.
    assigned = assigned;
    EXPECT_EQ(Text(assigned), "take");

    // A move hands the BSTR itself over and leaves the source NULL.
    const BSTR held = assigned.Get();
    BString moved(std::move(assigned));
    EXPECT_EQ(moved.Get(), held);
    EXPECT_EQ(assigned.Get(), nullptr);  // NOLINT: the moved-from state is part of the contract
    BString moveAssigned("old");
    moveAssigned = std::move(moved);
    EXPECT_EQ(moveAssigned.Get(), held);
    EXPECT_EQ(moved.Get(), nullptr);  // NOLINT
    // A move to itself must not release the BSTR or set it to NULL.
    moveAssigned = std::move(moveAssigned);
    EXPECT_EQ(moveAssigned.Get(), held);

    BSTR realloc = BString::Widen("abc", 3);
    BString::Realloc(&realloc, 2);
    EXPECT_EQ(SysStringLen(realloc), 2u);
    // Reallocating to length 0 leaves NULL in the variable, so no SysFreeString follows.
    BString::Realloc(&realloc, 0);
    EXPECT_EQ(realloc, nullptr);

    // Count 0 takes the text up to its terminator. The result holds one byte per character, so its
    // size is checked with SysStringByteLen: SysStringLen counts two-byte units and would report
    // 1.
    BSTR bytes = BString::AllocNarrowBytes(u"A\u20AC", 0);
    ASSERT_EQ(SysStringByteLen(bytes), 2u);
    EXPECT_EQ(reinterpret_cast<unsigned char*>(bytes)[1], 0xAC);
    SysFreeString(bytes);
    EXPECT_EQ(BString::AllocWiden("", 0), nullptr);
}

}  // namespace
