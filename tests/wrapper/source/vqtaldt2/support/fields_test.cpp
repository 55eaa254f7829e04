// Fixed-width fields: writers, readers and the DTAUS extension parts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dtaushelper_fields.h"
#include "dtaushelper_text.h"
#include "support_test_util.h"

namespace {

// The tests hand small buffers to the field functions and check the bytes, texts and values left
// behind together with the error raised. Capture turns a raised error into an Outcome, so a
// refused call is compared just like an accepted one. Writers work on '#' filler, which shows a
// byte stored outside the field or left by a refused write, and the two numeric readers get the
// same input and must agree. This text is the description that comes with E_FAIL when a number
// does not fit; an overlong alpha text also gives E_FAIL, but with an empty description.
constexpr char kTooBig[] = "Numeric value too big";

// A field of the given width inside a record of '#', so that writes outside it show.
struct Field {
    // Width 5 makes seven bytes, with the field at 1 to 5 and a guard at 0 and 6.
    explicit Field(uint32_t width) : bytes(width + 2, '#') {}
    uint8_t* data() { return reinterpret_cast<uint8_t*>(bytes.data()) + 1; }
    std::string bytes;
};

// The width inside write has to equal the width member, because the buffer is sized from the
// member alone. A refused row expects its field still full of '#', so a failing writer may leave
// no byte changed.
struct WriteCase {
    const char* name;
    std::function<void(uint8_t*)> write;
    uint32_t width;
    std::string expected;  // the field between its two '#' neighbours
    HRESULT result;
    std::string description;
};

TEST(support_Fields, Writers) {
    // "12A4" for three places is both too long and not numeric, so its E_FAIL fixes which check
    // comes first. A minus sign takes a place behind the zeros: -42 in six places is "000-42", and
    // INT64_MIN needs all twenty. Amounts count ten-thousandths and are divided by 100 without
    // rounding: 12345678 gives 123456, 99 gives 0 and -199 gives -1, not -2.
    const WriteCase cases[] = {
        {"alpha pads with blanks", [](uint8_t* d) { WriteAlphaField(d, 5, "ABC"); }, 5, "ABC  ", S_OK, ""},
        {"alpha of the empty text", [](uint8_t* d) { WriteAlphaField(d, 5, vqCOM::BString()); }, 5, "     ", S_OK, ""},
        {"alpha too long is refused", [](uint8_t* d) { WriteAlphaField(d, 5, "ABCDEF"); }, 5, "#####", E_FAIL, ""},
        {"alpha stores low bytes", [](uint8_t* d) { WriteAlphaField(d, 2, "\xDC"); }, 2, "\xDC ", S_OK, ""},
        {"numeric pads with zeros", [](uint8_t* d) { WriteNumericField(d, 5, "123"); }, 5, "00123", S_OK, ""},
        {"numeric of the empty text", [](uint8_t* d) { WriteNumericField(d, 5, vqCOM::BString()); }, 5, "00000", S_OK,
         ""},
        {"numeric too long", [](uint8_t* d) { WriteNumericField(d, 5, "123456"); }, 5, "#####", E_FAIL, kTooBig},
        {"stored digits right-aligned", [](uint8_t* d) { WriteDigitsField(d, 11, u"123456789", "C6"); }, 11,
         "00123456789", S_OK, ""},
        {"stored non-digit refused as the reader would",
         [](uint8_t* d) { WriteDigitsField(d, 11, u"1234567A9", "C6"); }, 11, "###########", E_INVALIDARG,
         InvalidValueMessage("C6", "1234567A9")},
        {"stored digits too long, before their test", [](uint8_t* d) { WriteDigitsField(d, 3, u"12A4", "C6"); }, 3,
         "###", E_FAIL, kTooBig},
        {"number 0", [](uint8_t* d) { WriteNumberField(d, 7, 0); }, 7, "0000000", S_OK, ""},
        {"number of one digit", [](uint8_t* d) { WriteNumberField(d, 1, 7); }, 1, "7", S_OK, ""},
        {"number of an odd count of digits", [](uint8_t* d) { WriteNumberField(d, 13, 1234567890123); }, 13,
         "1234567890123", S_OK, ""},
        {"number of an even count of digits", [](uint8_t* d) { WriteNumberField(d, 17, 1234567890); }, 17,
         "00000001234567890", S_OK, ""},
        {"number wider than the digits room", [](uint8_t* d) { WriteNumberField(d, 30, 42); }, 30,
         std::string(28, '0') + "42", S_OK, ""},
        {"negative number inside the zeros", [](uint8_t* d) { WriteNumberField(d, 6, -42); }, 6, "000-42", S_OK, ""},
        {"number too wide", [](uint8_t* d) { WriteNumberField(d, 2, 100); }, 2, "##", E_FAIL, kTooBig},
        {"largest number", [](uint8_t* d) { WriteNumberField(d, 20, INT64_MIN); }, 20, "-9223372036854775808", S_OK,
         ""},
        {"amount truncated to hundredths", [&](uint8_t* d) { WriteAmountField(d, 11, Amount(12345678)); }, 11,
         "00000123456", S_OK, ""},
        {"amount below a hundredth", [&](uint8_t* d) { WriteAmountField(d, 11, Amount(99)); }, 11, "00000000000", S_OK,
         ""},
        {"amount of one hundredth", [&](uint8_t* d) { WriteAmountField(d, 11, Amount(100)); }, 11, "00000000001", S_OK,
         ""},
        {"negative amount truncates toward zero", [&](uint8_t* d) { WriteAmountField(d, 4, Amount(-199)); }, 4, "00-1",
         S_OK, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new buffer for each row, so that no '#' or digit is left over from the row before.
        Field field(c.width);
        const Outcome outcome = Capture([&] { c.write(field.data()); });
        EXPECT_EQ(outcome.result, c.result);
        EXPECT_EQ(outcome.description, c.description);
        EXPECT_EQ(field.bytes, "#" + c.expected + "#");
    }
}

TEST(support_Fields, WriteExtensionPart) {
    std::string record(768, '#');
    auto* bytes = reinterpret_cast<uint8_t*>(record.data());
    WriteExtensionPart(bytes, 2, 2, "RECHNUNG 4711");
    // A part is two digits of type and 27 places of text, 29 bytes in all. Part 2 fills 216 to
    // 244; the substring also takes in the byte on either side, 215 and 245.
    EXPECT_EQ(record.substr(215, 31), "#02RECHNUNG 4711              #");

    // Part numbers outside 1 to 15 are passed over without an error: an exception here would fail
    // the test, as no Capture surrounds the call.
    for (int32_t part : {0, 16, -1}) {
        const std::string before = record;
        WriteExtensionPart(bytes, part, 2, "X");
        EXPECT_EQ(record, before) << part;
    }

    const std::string before = record;
    // Part 15 exists, so the refusal comes from the content: type 100 does not fit two digits.
    EXPECT_EQ(Capture([&] { WriteExtensionPart(bytes, 15, 100, "X"); }).description, kTooBig);
    // 28 characters are one more than the text has room for. The type 1 would fit, yet the
    // comparison below demands that it is not left in the record either.
    EXPECT_EQ(Capture([&] { WriteExtensionPart(bytes, 15, 1, std::string(28, 'X').c_str()); }).result, E_FAIL);
    EXPECT_EQ(record, before);

    // The fifteen parts fill their places and nothing between them.
    std::string full(768, '#');
    for (int32_t part = 1; part <= kExtensionPartCount; ++part)
        WriteExtensionPart(reinterpret_cast<uint8_t*>(full.data()), part, 1, vqCOM::BString());
    // These are the edges of the gaps: 245 to 255, 372 to 383, 500 to 511 and 628 to 639, then the
    // first byte after the last part. They match runs of four parts of 29 bytes, for example 256 +
    // 4 * 29 = 372.
    for (uint32_t gap : {245u, 255u, 372u, 383u, 500u, 511u, 628u, 639u, 669u}) EXPECT_EQ(full[gap], '#') << gap;
    // The last part starts at 640, and its 29 bytes end at 668.
    EXPECT_EQ(full.substr(640, 2), "01");
}

// Runs each input through the byte reader and the 16-bit reader, which have to give the same
// value, result and message.
TEST(support_Fields, ReadNumericField) {
    struct Case {
        const char* name;
        std::string field;
        uint64_t expected;
        bool refused;
    };
    const Case cases[] = {
        {"digits", "00123", 123, false},
        {"seventeen digits", "12345678901234567", 12345678901234567ull, false},
        {"empty field", "", 0, false},
        {"a letter", "12A45", 0, true},
        {"a letter among the first eight", "1234A678901", 0, true},
        {"a letter after the first eight", "123456789A1", 0, true},
        {"eleven digits", "01234567891", 1234567891, false},
        {"blanks", "   ", 0, true},
        {"a sign", "+12", 0, true},
        // The codes right below "0" and above "9", and a digit with the high bit, among eight.
        {"a slash among eight", "1234/678", 0, true},
        {"a colon among eight", "12345678:", 0, true},
        {"a high digit among eight",
         "123\xB5"
         "5678",
         0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A call that throws never reaches its assignment, so these stay 0, which is what the
        // refused rows expect.
        uint64_t fromBytes = 0, fromText = 0;
        const Outcome bytes = Capture([&] {
            fromBytes = ReadNumericField(reinterpret_cast<const uint8_t*>(c.field.data()),
                                         static_cast<uint32_t>(c.field.size()), "A6");
        });
        std::u16string text;
        // The unsigned type matters: where char is signed, 0xB5 would widen to 0xFFB5 instead of
        // 0x00B5, and the two readers would no longer see the same characters.
        for (const unsigned char byte : c.field) text.push_back(byte);
        const Outcome units =
            Capture([&] { fromText = ParseNumericText(text.data(), static_cast<uint32_t>(text.size()), "A6"); });
        EXPECT_EQ(fromBytes, c.expected);
        EXPECT_EQ(fromText, c.expected);
        EXPECT_EQ(bytes.result, c.refused ? E_INVALIDARG : S_OK);
        EXPECT_EQ(bytes.description, c.refused ? InvalidValueMessage("A6", c.field) : "");
        EXPECT_EQ(units.result, bytes.result);
        EXPECT_EQ(units.description, bytes.description);
    }
}

// Units above 255 among eight are no digits, however their low byte reads.
TEST(support_Fields, ParseNumericTextRefusesWideUnits) {
    // U+0130 and U+8030 have the low byte 0x30, the code of '0', and would pass if the units were
    // cut to bytes. U+0660 and U+FF10 are zeros of other scripts and widths, which do not count as
    // digits here.
    for (const char16_t wide : {u'\u0130', u'\u0660', u'\uFF10', u'\u8030'}) {
        std::u16string text = u"12345678";
        text[5] = wide;
        SCOPED_TRACE(static_cast<unsigned>(wide));
        EXPECT_EQ(Capture([&] { ParseNumericText(text.data(), static_cast<uint32_t>(text.size()), "C5"); }).result,
                  E_INVALIDARG);
    }
}

TEST(support_Fields, ReadExtensionPart) {
    struct Case {
        const char* name;
        const char* type;
        std::string text;
        HRESULT result;
        const char* payee;
        const char* originator;
        const char* purpose;
    };
    // No length is passed, so each text has to be exactly 27 characters, such as 8 + 19 or 5 + 22.
    // A known type adds a line break and the trimmed text to its target, even when nothing is left
    // after trimming. A numeric but unknown type gives STG_E_READFAULT, a type that is not numeric
    // E_INVALIDARG.
    const Case cases[] = {
        {"payee name", "01", "  HANS  " + std::string(19, ' '), S_OK, "P\r\nHANS", "O", "U"},
        {"purpose of blanks only", "02", std::string(27, ' '), S_OK, "P", "O", "U\r\n"},
        {"originator, NULs trimmed", "03", "FIRMA" + std::string(22, '\0'), S_OK, "P", "O\r\nFIRMA", "U"},
        {"type 04", "04", std::string(27, ' '), STG_E_READFAULT, "P", "O", "U"},
        {"type 00", "00", std::string(27, ' '), STG_E_READFAULT, "P", "O", "U"},
        {"type with a blank", " 2", std::string(27, ' '), E_INVALIDARG, "P", "O", "U"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The starting letters tell adding from replacing, and show that the other two targets, or
        // all three after an error, stay untouched.
        vqCOM::BString payee("P"), originator("O"), purpose("U");
        const Outcome outcome = Capture([&] {
            ReadExtensionPart(reinterpret_cast<const uint8_t*>(c.type), reinterpret_cast<const uint8_t*>(c.text.data()),
                              payee, originator, purpose);
        });
        EXPECT_EQ(outcome.result, c.result);
        if (c.result == E_INVALIDARG) {
            EXPECT_EQ(outcome.description, InvalidValueMessage("C19+", " 2"));
        }
        EXPECT_EQ(Narrowed(payee), c.payee);
        EXPECT_EQ(Narrowed(originator), c.originator);
        EXPECT_EQ(Narrowed(purpose), c.purpose);
    }
}

// The field texts that reach the setters: the bytes widened, without the blank fill that the
// readers pass over in words of eight bytes; trimmed texts also without NULs at the end and
// blanks at the start. Every length of text within a wider field, so each place of its last
// byte within a word shows.
TEST(support_Fields, FieldTextsWithoutTheirFill) {
    constexpr size_t kWidth = 48;
    for (size_t length = 0; length <= kWidth; ++length) {
        SCOPED_TRACE(length);
        std::string text;
        // Blanks at 1, 4, 7 and so on lie inside the text and must survive, since just the fill at
        // the end may go.
        for (size_t i = 0; i < length; ++i) text += static_cast<char>(i % 3 == 1 ? ' ' : 'A' + i % 26);
        // Without this, a text of length 2 would end in its own blank and count as 1. The high bit
        // also shows a byte that is widened with its sign.
        if (length > 0) text.back() = '\xC4';
        std::string field = text + std::string(kWidth - length, ' ');
        const auto* bytes = reinterpret_cast<const uint8_t*>(field.data());
        // Leaves out the last byte, which copying from signed char would widen to 0xFFC4; the next
        // line adds it as U+00C4.
        const std::u16string expected(text.begin(), text.end() - (length > 0 ? 1 : 0));
        const std::u16string widened = length > 0 ? expected + u'\u00C4' : expected;
        EXPECT_EQ(CountWithoutTrailingBlanks(bytes, kWidth), length);
        EXPECT_EQ(std::u16string(FieldText16(bytes, kWidth, false).c_str()),
                  widened + std::u16string(kWidth - length, u' '));

        // Trimmed: a NUL among the fill goes, and so do blanks before the text.
        field = "  " + text + (length % 2 ? std::string(1, '\0') : std::string()) + std::string(kWidth - length, ' ');
        // Two blanks in front, and a NUL for odd lengths, make the field 50 or 51 bytes long, so
        // its end does not fall on a multiple of eight.
        FieldText16 trimmed(reinterpret_cast<const uint8_t*>(field.data()), field.size(), true);
        std::u16string shown = widened;
        shown.erase(
            0, shown.find_first_not_of(u' ') == std::u16string::npos ? shown.size() : shown.find_first_not_of(u' '));
        EXPECT_EQ(std::u16string(trimmed.c_str()), shown);
        // An empty result is a null pointer from Get(), while c_str() can still be read as an
        // empty string.
        EXPECT_EQ(trimmed.Get() == nullptr, shown.empty());
    }
}

}  // namespace
