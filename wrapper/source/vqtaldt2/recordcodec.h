// The codec of the fixed-width records of both bank formats. A record is a constexpr table of
// fields in byte order (id, offset, width, form, parameter, and the property the field holds);
// ReadFields and WriteFields walk a table, and the stream reads and writes, the refusals of bad
// data and the field texts of the messages are written here once. A format brings its tables,
// the steps of its own special fields and the order of its records.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <ostream>
#include <source_location>
#include <string_view>

#include <oleauto.h>

#include "dtaushelper.h"
#include "dtaushelper_text.h"
#include "fieldtable.h"
#include "vqcombstring.h"
#include "vqcomdate.h"
#include "vqcomexception.h"
#include "vqcomstream.h"
#include "vqstreamroom.h"

namespace records {

// How a field is written and read.
enum class Form : uint8_t {
    Reserved,             // blanks; not read
    Zeros,                // "0" characters; not read
    Length,               // the record's length (parameter) in digits; read: exactly those digits
    Type,                 // the record's letter (parameter); read: that letter
    Text,                 // stored text, left-aligned; read to the setter
    NumericText,          // stored digit text, right-aligned; read to the setter
    Number,               // a whole number; read: digits only
    BlankZeroNumber,      // a number that reads as 0 when its first byte is a blank
    Lines,                // a multi-line text in slots of 35 bytes (kLineWidth)
    Date,                 // "yymmdd", always
    OptionalDate,         // "yymmdd", or "000000" for the zero date
    OptionalDateOrBlank,  // the same; six blanks read as the zero date too
    Amount,               // the amount in units of parameter / 10000 of the currency unit
    Flag,                 // "J" for true, "N" for false
    Special,              // written and read by the record's own steps
};

// What the reader hands a setter of a text field. Dropping only the trailing blanks suits a setter
// that trims after converting: a blank stays a blank in the conversion, so the setter stores and
// reports exactly what it would for the whole field.
enum class Trim : uint8_t {
    AsIs,            // as it stands
    TrailingBlanks,  // without its trailing blanks
    Full,            // trimmed: trailing blanks and NULs, then leading blanks
};

// The width of one line of a multi-line field.
inline constexpr uint16_t kLineWidth = 35;

// The step type of a format without special fields of its own.
enum class NoStep : uint8_t {};

// One field of a record: its id (used in the invalid-value message), its place and form. A field
// that holds a property names the setter that reads it in, and either the stored member or the
// getter that writes it out. tested: the reader tests a length or type field; required: the
// reader's setter refuses the field blank, so the writer refuses it too.
template <class Interface, class Object, class Step = NoStep>
struct Field {
    const char* id;
    uint16_t offset;
    uint16_t width;
    Form form;
    uint16_t parameter = 0;
    Step step{};
    Trim trim = Trim::AsIs;
    bool tested = true;
    bool required = false;
    vqCOM::BString Object::*text = nullptr;
    LONG Object::*number = nullptr;
    DATE Object::*date = nullptr;
    CURRENCY Object::*amount = nullptr;
    VARIANT_BOOL Object::*flag = nullptr;
    HRESULT (Interface::*putText)(BSTR) = nullptr;
    HRESULT (Interface::*putNumber)(LONG) = nullptr;
    HRESULT (Interface::*putDate)(DATE) = nullptr;
    HRESULT (Interface::*putAmount)(CURRENCY) = nullptr;
    HRESULT (Interface::*putFlag)(VARIANT_BOOL) = nullptr;
    HRESULT (Interface::*getText)(BSTR*) = nullptr;
    HRESULT (Interface::*getNumber)(LONG*) = nullptr;
    HRESULT (Interface::*getAmount)(CURRENCY*) = nullptr;
    HRESULT (Interface::*getFlag)(VARIANT_BOOL*) = nullptr;
};

// The checks and lookups that every record table shares.
using tal::CoversWithoutGaps;
using tal::FieldOf;

// Every text field of the table reaches its setter whole as a field text on the stack, and every
// multi-line field as a lines text.
template <class Fields>
constexpr bool TextsFitFieldText(const Fields& fields) {
    for (const auto& field : fields) {
        if ((field.form == Form::Text || field.form == Form::NumericText) && field.width > FieldText16::kMaxWidth)
            return false;
        if (field.form == Form::Lines && field.width > 4 * kLineWidth) return false;
    }
    return true;
}

// ---- the stream and the refusals ---------------------------------------------------------------

// The helpers below are located where their call is written (the default argument), so that a
// refusal traces the place that refused, not the helper.

// The end of the data, or a stream that failed, where a record is due: NTE_BAD_DATA.
[[noreturn]] inline void ThrowBadData(const std::source_location& where = std::source_location::current()) {
    vqCOM::ThrowException(NTE_BAD_DATA, where);
}

// The records go to and from the stream's buffer directly: the stream layer would add its checks
// and state keeping to every record. What the stream would do on a failure is kept: a stream that
// is not good transfers nothing; an exception of the buffer passes on unchanged when badbit is in
// the stream's exception mask (the stream rethrows it) and else leaves the stream bad; a short
// transfer sets the state bits the stream would set (which throw as they would with the mask).
template <class Transfer>
bool TransferWhole(std::ios& stream, std::streamsize count, std::ios_base::iostate shortState, Transfer transfer) {
    std::streambuf* buffer = stream.rdbuf();
    if (buffer == nullptr || !stream.good()) {
        stream.setstate(std::ios_base::failbit);
        return false;
    }
    std::streamsize done = 0;
    try {
        done = transfer(*buffer);
    } catch (...) {
        if (stream.exceptions() & std::ios_base::badbit) throw;
        stream.setstate(std::ios_base::badbit);
        return false;
    }
    if (done == count) return true;
    stream.setstate(shortState);
    return false;
}

// Reads count whole bytes or fails with NTE_BAD_DATA (end of data, or a failed stream).
inline void ReadExactly(std::istream& stream, uint8_t* bytes, size_t count,
                        const std::source_location& where = std::source_location::current()) {
    const auto wanted = static_cast<std::streamsize>(count);
    const auto read = [bytes, wanted](std::streambuf& buffer) {
        return buffer.sgetn(reinterpret_cast<char*>(bytes), wanted);
    };
    if (!TransferWhole(stream, wanted, std::ios_base::eofbit | std::ios_base::failbit, read)) ThrowBadData(where);
}

// Reads records part by part, in the stream's buffer where it holds them (the module's own
// buffer, vqCOM::StreamBuf), which spares copying them: a record and the parts that follow it
// are then one range of that buffer. Elsewhere, and for a record whose parts the buffer does not
// hold whole, the parts are read into the room the reader gives, as ReadExactly reads them. What
// is read, and where the stream stands after it, stay the same.
class RecordInput {
public:
    explicit RecordInput(std::istream& stream)
        : m_stream(stream), m_buffer(dynamic_cast<vqCOM::StreamBuf*>(stream.rdbuf())) {}
    RecordInput(const RecordInput&) = delete;
    RecordInput& operator=(const RecordInput&) = delete;

    // Reads the first count bytes of a record, for which room has space too; returns where the
    // record stands (valid until the next read).
    uint8_t* Start(uint8_t* room, size_t count, const std::source_location& where = std::source_location::current()) {
        m_room = room;
        m_count = count;
        m_record = Take(count);
        if (m_record == nullptr) {
            ReadExactly(m_stream, room, count, where);
            m_record = room;
        }
        return m_record;
    }
    // Reads count more bytes of the record right behind those read, for which the room has space
    // too; returns where the whole record stands.
    uint8_t* Continue(size_t count, const std::source_location& where = std::source_location::current()) {
        if (m_record != m_room) {
            if (Take(count) != nullptr) {
                m_count += count;
                return m_record;
            }
            std::copy_n(m_record, m_count, m_room);
            m_record = m_room;
        }
        ReadExactly(m_stream, m_room + m_count, count, where);
        m_count += count;
        return m_record;
    }

private:
    uint8_t* Take(size_t count) {
        if (m_buffer == nullptr || !m_stream.good()) return nullptr;
        return reinterpret_cast<uint8_t*>(m_buffer->TakeRead(count));
    }

    std::istream& m_stream;
    vqCOM::StreamBuf* m_buffer;
    uint8_t* m_room = nullptr;
    uint8_t* m_record = nullptr;
    size_t m_count = 0;
};

// Whether the stream ends here, as it must after a file's last record.
inline bool AtEnd(std::istream& stream) { return stream.peek() == std::char_traits<char>::eof(); }

// Writes one record's bytes; a stream that fails fails the save with E_FAIL.
inline void WriteRecord(std::ostream& stream, const uint8_t* bytes, size_t count,
                        const std::source_location& where = std::source_location::current()) {
    const auto given = static_cast<std::streamsize>(count);
    const auto write = [bytes, given](std::streambuf& buffer) {
        return buffer.sputn(reinterpret_cast<const char*>(bytes), given);
    };
    if (!TransferWhole(stream, given, std::ios_base::badbit, write)) vqCOM::ThrowException(E_FAIL, where);
}

// The module's own buffer behind a stream (vqCOM::StreamBuf), or NULL.
inline vqCOM::StreamBuf* OwnStreamBuffer(std::ostream& stream) {
    return dynamic_cast<vqCOM::StreamBuf*>(stream.rdbuf());
}

// Lets a memory stream make room at once for the bytes that a writer is about to write; a lower
// bound serves too, the stream grows on from there as the writes need. Nothing for other streams,
// and a room that cannot be had now is left to the writes.
inline void ReserveRoom(std::ostream& stream, uint64_t bytes) {
    if (const vqCOM::StreamBuf* buffer = OwnStreamBuffer(stream))
        (void)vqrt::ReserveStreamRoom(buffer->Attached(), bytes);
}

// Whether the stream writes into a memory stream (CreateStreamOnHGlobal), whose Write runs no
// client code.
inline bool WritesToMemory(std::ostream& stream) {
    const vqCOM::StreamBuf* buffer = OwnStreamBuffer(stream);
    HGLOBAL memory = nullptr;
    return buffer != nullptr && SUCCEEDED(::GetHGlobalFromStream(buffer->Attached(), &memory));
}

// Forms a record of at most MaxSize bytes by form(bytes), which returns its size, and writes it as
// WriteRecord does. Where the module's own buffer of the stream (OwnStreamBuffer) has the room
// left, the record is formed in place, which spares copying it there; the buffer is written out
// exactly as when every record goes through WriteRecord. A record that form refuses (it throws)
// is not written.
template <size_t MaxSize, class Form>
void FormAndWrite(std::ostream& stream, vqCOM::StreamBuf* ownBuffer, Form&& form,
                  const std::source_location& where = std::source_location::current()) {
    if (ownBuffer != nullptr && stream.good()) {
        if (char* room = ownBuffer->PutRoom(MaxSize)) {
            ownBuffer->Commit(form(reinterpret_cast<uint8_t*>(room)));
            return;
        }
    }
    std::array<uint8_t, MaxSize> bytes;
    const size_t size = form(bytes.data());
    WriteRecord(stream, bytes.data(), size, where);
}

// The field's bytes as 8-bit text, for the invalid-value message (which cuts overlong values).
inline std::string_view FieldText(const uint8_t* bytes, size_t width) {
    return std::string_view(reinterpret_cast<const char*>(bytes), width);
}

// Refuses a field's bytes with the invalid-value error for its id, showing the whole field.
[[noreturn]] inline void RefuseField(const char* id, const uint8_t* bytes, size_t width,
                                     const std::source_location& where = std::source_location::current()) {
    ThrowInvalidValue(id, FieldText(bytes, width), where);
}

// A failed setter or getter: its error object reaches the client unchanged.
inline void Call(HRESULT hr, const std::source_location& where = std::source_location::current()) {
    vqCOM::ThrowIfFailed(hr, where);
}

// ---- reading -----------------------------------------------------------------------------------

inline bool AllBytes(const uint8_t* bytes, size_t count, uint8_t value) {
    return std::all_of(bytes, bytes + count, [value](uint8_t byte) { return byte == value; });
}

// The count of a field's bytes without its trailing blanks.
inline size_t TrimmedCount(const uint8_t* bytes, size_t count) { return CountWithoutTrailingBlanks(bytes, count); }

// A six-digit "yymmdd" date. Digits that form no date are refused under the field's id: they
// would otherwise read as the zero date, which means "no date".
inline DATE ParseShortDate(const char* id, const uint8_t* bytes,
                           const std::source_location& where = std::source_location::current()) {
    return ReadDateField(bytes, 6, u"YYMMDD", id, where);
}

// The widest multi-line field (four lines) joined: its lines and the line breaks between them.
using LinesText = BasicFieldText<4 * kLineWidth + 3 * 2>;

// The lines of a multi-line field, each slot a line, joined on the stack as CMultiLineText joins
// lines: each trimmed, the empty lines before and between filled ones kept as line breaks, those
// at the end dropped.
inline void JoinLinesOf(const uint8_t* bytes, uint16_t width, LinesText& text) {
    size_t pendingBreaks = 0;
    for (uint16_t slot = 0; slot < width; slot += kLineWidth) {
        const TrimmedRange line = TrimmedBlanks(bytes + slot, kLineWidth);
        if (line.begin == line.end) {
            ++pendingBreaks;
            continue;
        }
        text.AppendBreaks(pendingBreaks);
        text.AppendBytes(bytes + slot + line.begin, line.end - line.begin);
        pendingBreaks = 1;
    }
}

// A special field that the format's steps read after the walk, or that is not read.
struct NoSpecialStep {
    template <class F>
    void operator()(const F&, const uint8_t*) const {}
};

// Reads the fields of a record into an object through its interface's setters, in table order;
// a special field goes to the format's step there.
template <class Interface, class Object, class Step, size_t N, class SpecialStep = NoSpecialStep>
void ReadFields(const std::array<Field<Interface, Object, Step>, N>& fields, const uint8_t* record, Interface* target,
                SpecialStep&& special = {}) {
    for (const Field<Interface, Object, Step>& field : fields) {
        const uint8_t* at = record + field.offset;
        switch (field.form) {
            case Form::Reserved:
            case Form::Zeros: break;
            case Form::Special: special(field, at); break;
            case Form::Length:
                if (field.tested && ReadNumericField(at, field.width, field.id) != field.parameter)
                    RefuseField(field.id, at, field.width);
                break;
            case Form::Type:
                if (field.tested && *at != field.parameter) RefuseField(field.id, at, 1);
                break;
            case Form::Text:
            case Form::NumericText: {
                const size_t width = field.trim == Trim::TrailingBlanks ? TrimmedCount(at, field.width) : field.width;
                Call((target->*field.putText)(FieldText16(at, width, field.trim == Trim::Full).Get()));
                break;
            }
            case Form::Number:
                Call((target->*field.putNumber)(static_cast<LONG>(ReadNumericField(at, field.width, field.id))));
                break;
            case Form::BlankZeroNumber: {
                const LONG value = *at == ' ' ? 0 : static_cast<LONG>(ReadNumericField(at, field.width, field.id));
                Call((target->*field.putNumber)(value));
                break;
            }
            case Form::Lines: {
                LinesText text;
                JoinLinesOf(at, field.width, text);
                Call((target->*field.putText)(text.Get()));
                break;
            }
            case Form::Date: Call((target->*field.putDate)(ParseShortDate(field.id, at))); break;
            case Form::OptionalDate:
            case Form::OptionalDateOrBlank: {
                const bool none =
                    AllBytes(at, 6, '0') || (field.form == Form::OptionalDateOrBlank && AllBytes(at, 6, ' '));
                Call((target->*field.putDate)(none ? 0.0 : ParseShortDate(field.id, at)));
                break;
            }
            case Form::Amount: {
                CURRENCY amount;
                amount.int64 = static_cast<LONGLONG>(ReadNumericField(at, field.width, field.id)) * field.parameter;
                Call((target->*field.putAmount)(amount));
                break;
            }
            case Form::Flag:
                if (*at != 'J' && *at != 'N') RefuseField(field.id, at, 1);
                Call((target->*field.putFlag)(*at == 'J' ? VARIANT_TRUE : VARIANT_FALSE));
                break;
        }
    }
}

// ---- writing -----------------------------------------------------------------------------------

// The values of a record's fields: the stored members of the object.
template <class Object>
struct StoredValues {
    const Object& object;
    template <class F>
    const vqCOM::BString& Text(const F& field) const {
        return object.*field.text;
    }
    template <class F>
    LONG Number(const F& field) const {
        return object.*field.number;
    }
    template <class F>
    DATE Date(const F& field) const {
        return object.*field.date;
    }
    template <class F>
    CURRENCY Amount(const F& field) const {
        return object.*field.amount;
    }
    template <class F>
    VARIANT_BOOL Flag(const F& field) const {
        return object.*field.flag;
    }
};

// The values of a record's fields: the getters of an object of any implementation (a table's
// members name the module's own one).
template <class Interface, class Object>
struct GetterValues {
    Interface* object;
    using F = Field<Interface, Object>;
    vqCOM::BString Text(const F& field) const {
        vqCOM::BString value;
        Call((object->*field.getText)(value.GetAddress()));
        return value;
    }
    LONG Number(const F& field) const { return Get(field.getNumber, LONG{}); }
    DATE Date(const F&) const { return 0.0; }
    CURRENCY Amount(const F& field) const { return Get(field.getAmount, CURRENCY{}); }
    VARIANT_BOOL Flag(const F& field) const { return Get(field.getFlag, VARIANT_BOOL{}); }

    template <class Value>
    Value Get(HRESULT (Interface::*getter)(Value*), Value value) const {
        Call((object->*getter)(&value));
        return value;
    }
};

// A number that the field would carry with its sign inside the zero fill, which no reader accepts:
// refused before anything of the record is written.
inline void RequireNotNegative(const char* fieldId, int64_t value,
                               const std::source_location& where = std::source_location::current()) {
    if (value < 0) ThrowInvalidValue(fieldId, value, where);
}

inline void WriteShortDate(uint8_t* at, DATE value) {
    WriteNumericField(at, 6, vqCOM::Date::FromDATE(value).Format("yymmdd", 0));
}

// A special field that the format's steps write before or after the walk.
struct NoSpecialWrite {
    template <class F>
    void operator()(const F&, uint8_t*) const {}
};

// Composes the fields of a record into its buffer, in table order; a special field goes to the
// format's step there.
template <class Interface, class Object, class Step, size_t N, class Values, class SpecialStep = NoSpecialWrite>
void WriteFields(const std::array<Field<Interface, Object, Step>, N>& fields, uint8_t* record, const Values& values,
                 SpecialStep&& special = {}) {
    for (const Field<Interface, Object, Step>& field : fields) {
        uint8_t* at = record + field.offset;
        switch (field.form) {
            case Form::Reserved: std::fill_n(at, field.width, ' '); break;
            case Form::Special: special(field, at); break;
            case Form::Zeros: std::fill_n(at, field.width, '0'); break;
            case Form::Length: WriteNumberField(at, field.width, field.parameter); break;
            case Form::Type: *at = static_cast<uint8_t>(field.parameter); break;
            case Form::Text: WriteAlphaField(at, field.width, UnitsOf(values.Text(field))); break;
            case Form::NumericText: WriteDigitsField(at, field.width, UnitsOf(values.Text(field)), field.id); break;
            case Form::Number:
            case Form::BlankZeroNumber: {
                const LONG value = values.Number(field);
                RequireNotNegative(field.id, value);
                WriteNumberField(at, field.width, value);
                break;
            }
            case Form::Lines: {
                const vqCOM::BString& text = values.Text(field);  // a getter's value lives on here
                const std::u16string_view units = UnitsOf(text);
                uint32_t start = 0;
                for (uint16_t slot = 0; slot < field.width; slot += kLineWidth) {
                    std::u16string_view line;
                    if (start < units.size()) start = GetTextLine(units, start, line);
                    WriteAlphaField(at + slot, kLineWidth, line);
                }
                break;
            }
            case Form::Date: WriteShortDate(at, values.Date(field)); break;
            case Form::OptionalDate:
            case Form::OptionalDateOrBlank: {
                const DATE value = values.Date(field);
                if (value == 0.0)
                    std::fill_n(at, 6, '0');
                else
                    WriteShortDate(at, value);
                break;
            }
            case Form::Amount: {
                const int64_t value = values.Amount(field).int64 / field.parameter;
                RequireNotNegative(field.id, value);
                WriteNumberField(at, field.width, value);
                break;
            }
            case Form::Flag: *at = values.Flag(field) == VARIANT_TRUE ? 'J' : 'N'; break;
        }
        // The reader hands a blank field to a setter that refuses it (an empty text, or one of
        // empty lines only): refused here already, as the reader would show it.
        if (field.required && AllBytes(at, field.width, ' ')) ThrowInvalidValue(field.id, "");
    }
}

}  // namespace records
