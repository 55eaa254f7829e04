// Inputs that the DTAUS file once accepted and then stored or wrote as another value, with no error,
// as one table: each is now refused with the invalid-value error naming the field or element, or
// stored and written as given. Every accepted input also saves to bytes that load and save again
// to the same bytes. The inputs that broke these round trips are inputs of the fuzz corpus, which
// the table reads.
#include <functional>

#include "dtausxml_test_support.h"

namespace dtaustest {
namespace {

class DtausValues : public DtausXmlTest {};

// A Euro file with one record of 123.45, A7 15 March 2001 and no execution date.
std::string OneRecordFile(const AFields& a = {}, const CFields& c = {}) {
    EFields e;
    e.count = "0000001";
    e.euroSum = "0000000012345";
    e.accountCheckSum = "00000000012345678";
    e.bankCheckSum = "00000000050010517";
    return ARecord(a) + CRecord(c) + ERecord(e);
}

AFields WithDates(const char* creation, const char* execution) {
    AFields a;
    a.creationDate = creation;
    a.executionDate = execution;
    return a;
}

// The same file in XML, with both dates.
constexpr char16_t kDocument[] =
    u"<OBJECT FORMAT=\"DTAUS\"><Type>GK</Type><MyBankCode>37040044</MyBankCode><MyName>FIRMA</MyName>"
    u"<CreationDate><DATE YEAR=\"2027\" MONTH=\"1\" DAY=\"15\"/></CreationDate>"
    u"<MyAccountNumber>532013000</MyAccountNumber>"
    u"<ExecutionDate><DATE YEAR=\"2027\" MONTH=\"2\" DAY=\"1\"/></ExecutionDate>"
    u"<TotalAmount><VALUE PREFIX=\"+\" CURRENCY=\"EUR\">123.45</VALUE></TotalAmount>"
    u"<TALDTAUSRecord><HisBankCode>50010517</HisBankCode><HisAccountNumber>12345678</HisAccountNumber>"
    u"<TextKey>51</TextKey><TextKeyExtension>0</TextKeyExtension>"
    u"<Amount><VALUE PREFIX=\"+\" CURRENCY=\"EUR\">123.45</VALUE></Amount><MyBankCode>37040044</MyBankCode>"
    u"<MyAccountNumber>532013000</MyAccountNumber><HisName>KUNDE EINS</HisName><MyName>FIRMA</MyName>"
    u"<Purpose>RECHNUNG 4711</Purpose></TALDTAUSRecord></OBJECT>";

// kDocument with the first occurrence of from replaced.
std::u16string Document(std::u16string_view from, std::u16string_view to) {
    return ReplacedFirst(std::u16string(kDocument), from, to);
}

// An input of the fuzz corpus, by target and name.
std::string CorpusInput(const char* name) { return FileBytes(std::string(VQ_FUZZ_CORPUS) + "/" + name); }

std::u16string CorpusXml(const char* name) { return Widen(CorpusInput(name)); }

std::u16string DateText(ITALDTAUSFile* file, HRESULT (STDMETHODCALLTYPE ITALDTAUSFile::*get)(DATE*)) {
    DATE date = -1;
    EXPECT_EQ(S_OK, (file->*get)(&date));
    return Widen(std::to_string(date));
}

std::u16string RecordText(ITALDTAUSFile* file, HRESULT (STDMETHODCALLTYPE ITALDTAUSRecord::*get)(BSTR*)) {
    return Text(Item(file, 0).p, get);
}

TEST_F(DtausValues, InputsAreRefusedOrKeptAsGiven) {
    using Input = std::function<HRESULT(ITALDTAUSFile*)>;
    auto load = [](std::string bytes) -> Input {
        return [bytes](ITALDTAUSFile* file) { return LoadBytes(file, bytes); };
    };
    auto put = [](std::u16string xml) -> Input { return [xml](ITALDTAUSFile* file) { return PutXml(file, xml); }; };
    // The base file loaded, then one step.
    auto then = [](std::function<HRESULT(ITALDTAUSFile*)> step) -> Input {
        return [step](ITALDTAUSFile* file) {
            EXPECT_EQ(S_OK, LoadBytes(file, OneRecordFile()));
            return step(file);
        };
    };
    struct Case {
        const char* name;
        Input input;
        std::u16string refusal;  // the error's description; empty: accepted
        // Accepted: what a property then reads, and the bytes written at an offset of the file.
        std::function<std::u16string(ITALDTAUSFile*)> stored = nullptr;
        std::u16string storedValue = u"";
        size_t offset = 0;
        std::string written = "";
    };
    const auto purpose = [](ITALDTAUSFile* file) { return RecordText(file, &ITALDTAUSRecord::get_Purpose); };
    const auto hisName = [](ITALDTAUSFile* file) { return RecordText(file, &ITALDTAUSRecord::get_HisName); };
    const Case kCases[] = {
        // Amounts in XML: only digits with "." and up to four decimals.
        {"Amount with a decimal comma", put(Document(u">123.45</VALUE></Amount>", u">12,50</VALUE></Amount>")),
         InvalidValue(u"Amount", u"12,50")},
        {"Amount 0,50", put(Document(u">123.45</VALUE></Amount>", u">0,50</VALUE></Amount>")),
         InvalidValue(u"Amount", u"0,50")},
        {"Amount 12,5,0", put(Document(u">123.45</VALUE></Amount>", u">12,5,0</VALUE></Amount>")),
         InvalidValue(u"Amount", u"12,5,0")},
        {"Amount in parentheses", put(Document(u">123.45</VALUE></Amount>", u">(5)</VALUE></Amount>")),
         InvalidValue(u"Amount", u"(5)")},
        {"Amount with its own sign",
         put(Document(u"PREFIX=\"+\" CURRENCY=\"EUR\">123.45</VALUE></Amount>",
                      u"PREFIX=\"-\" CURRENCY=\"EUR\">-5</VALUE></Amount>")),
         InvalidValue(u"Amount", u"-5")},
        {"TotalAmount with a decimal comma",
         put(Document(u">123.45</VALUE></TotalAmount>", u">123,45</VALUE></TotalAmount>")),
         InvalidValue(u"TotalAmount", u"123,45")},
        // Dates in XML: what forms no calendar date.
        {"CreationDate 31 February", put(Document(u"MONTH=\"1\" DAY=\"15\"", u"MONTH=\"2\" DAY=\"31\"")),
         InvalidValue(u"CreationDate", u"<DATE YEAR=\"2027\" MONTH=\"2\" DAY=\"31\"/>")},
        {"ExecutionDate of YEAR abc", put(Document(u"YEAR=\"2027\" MONTH=\"2\"", u"YEAR=\"abc\" MONTH=\"2\"")),
         InvalidValue(u"ExecutionDate", u"<DATE YEAR=\"abc\" MONTH=\"2\" DAY=\"1\"/>")},
        {"ExecutionDate of YEAR 67561", put(Document(u"YEAR=\"2027\" MONTH=\"2\"", u"YEAR=\"67561\" MONTH=\"2\"")),
         InvalidValue(u"ExecutionDate", u"<DATE YEAR=\"67561\" MONTH=\"2\" DAY=\"1\"/>")},
        {"ExecutionDate of a twenty-digit YEAR", put(CorpusXml("dtaus_putxml/dtaus_date_of_twenty_digits.xml")),
         InvalidValue(u"ExecutionDate", u"<DATE YEAR=\"99999999999999999999\" MONTH=\"2\" DAY=\"1\"/>")},
        // Whole numbers in XML beyond 32 bits.
        {"TextKey 4294967347", put(Document(u"<TextKey>51<", u"<TextKey>4294967347<")),
         InvalidValue(u"TextKey", u"4294967347")},
        {"TextKeyExtension 2147483648", put(Document(u"<TextKeyExtension>0<", u"<TextKeyExtension>2147483648<")),
         InvalidValue(u"TextKeyExtension", u"2147483648")},
        // Date fields of the file whose digits form no date.
        {"A11b 31 February", load(OneRecordFile(WithDates("150301", "31022027"))), InvalidValue(u"A11b", u"31022027")},
        {"A11b day 00", load(OneRecordFile(WithDates("150301", "00022027"))), InvalidValue(u"A11b", u"00022027")},
        {"A11b month 13", load(OneRecordFile(WithDates("150301", "01132027"))), InvalidValue(u"A11b", u"01132027")},
        {"A7 31 February", load(OneRecordFile(WithDates("310201", "        "))), InvalidValue(u"A7", u"310201")},
        // An amount below a hundredth is written as zero hundredths.
        {"Validate of 0.0099", then([](ITALDTAUSFile* file) {
             EXPECT_EQ(S_OK, Item(file, 0)->put_Amount(Amount(99)));
             return file->Validate();
         }),
         InvalidValue(u"C12", u"00000000000")},

        // Accepted, and stored and written as given.
        {"blank A7 is no date and written blank", load(OneRecordFile(WithDates("      ", "        "))), u"",
         [](ITALDTAUSFile* file) { return DateText(file, &ITALDTAUSFile::get_CreationDate); }, u"0.000000", 50,
         "      "},
        {"A11b of a date", load(OneRecordFile(WithDates("150301", "01022027"))), u"",
         [](ITALDTAUSFile* file) { return DateText(file, &ITALDTAUSFile::get_ExecutionDate); },
         Widen(std::to_string(Day(2027, 2, 1))), 95, "01022027"},
        {"lone CR in a purpose",
         then([](ITALDTAUSFile* file) { return Item(file, 0)->put_Purpose(CComBSTR(u"Zeile1\rZeile2")); }), u"",
         purpose, u"ZEILE1 ZEILE2", 128 + 155, "ZEILE1 ZEILE2              "},
        {"MyName in brackets", then([](ITALDTAUSFile* file) { return file->put_MyName(CComBSTR(u"(Firma Müller)")); }),
         u"", [](ITALDTAUSFile* file) { return Text(file, &ITALDTAUSFile::get_MyName); }, u"FIRMA MÜLLER", 23,
         "FIRMA M]LLER               "},
        {"purpose line in brackets",
         then([](ITALDTAUSFile* file) { return Item(file, 0)->put_Purpose(CComBSTR(u"(R 1)\r\n (R 2) ")); }), u"",
         purpose, u"R 1\r\nR 2", 128 + 187, "02R 2"},
        {"payee name beginning outside the set",
         load(CorpusInput("dtaus_load/dtaus_text_beginning_outside_the_set.dta")), u"", hisName, u"KUNDE\r\nABT. 2",
         128 + 93, "KUNDE      "},
        {"blank last extension part", load(CorpusInput("dtaus_load/dtaus_blank_last_extension_part.dta")), u"", purpose,
         u"RECHNUNG 4711\r\nB\r\nC\r\n", 128 + 185, "03"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        CComPtr<ITALDTAUSFile> file = NewFile();
        const HRESULT result = c.input(file);
        if (!ExpectRefusedOrAccepted(result, c.refusal)) continue;
        EXPECT_EQ(c.storedValue, c.stored(file));
        const std::string saved = SaveBytes(file);
        EXPECT_EQ(c.written, saved.substr(c.offset, c.written.size()));
        CComPtr<ITALDTAUSFile> again = NewFile();
        if (const HRESULT loaded = LoadBytes(again, saved); loaded == S_OK) {
            EXPECT_EQ(c.storedValue, c.stored(again));
            EXPECT_EQ(saved, SaveBytes(again));
        } else {
            ADD_FAILURE() << "the saved file does not load: " << std::hex << loaded;
        }
        // The document of what was stored loads back to the same bytes.
        CComPtr<ITALDTAUSFile> fromXml = NewFile();
        EXPECT_EQ(S_OK, PutXml(fromXml, GetXml(file)));
        EXPECT_EQ(saved, SaveBytes(fromXml));
    }
}

}  // namespace
}  // namespace dtaustest
