// Inputs that the DTAZV file once accepted and then stored or wrote as another value, with no error,
// as one table: each is now refused with the invalid-value error naming the field, element or
// property, or stored and written as given. Every accepted input also comes back from its own
// document, and saves to bytes that load and save again to the same bytes. The file inputs that
// broke these round trips are inputs of the fuzz corpus, which the table reads.
#include <functional>
#include <string>

#include "dtazv_test_support.h"
#include "xml_form_support.h"

namespace dtazvtest {
namespace {

class DtazvValues : public DtazvTest {
protected:
    void SetUp() override {
        DtazvTest::SetUp();
        ASSERT_EQ(S_OK, vqtest::RegisterModule(VQ_DOM_MODULE_PATH));
    }
};

// One payment of 1234.56 without reporting records.
std::string OnePaymentFile() { return QRecord() + TRecord() + ZRecord("000000000001234", "000000000000001"); }

// The file with the bytes at offset replaced.
std::string OnePaymentFile(size_t offset, std::string_view bytes) {
    return OnePaymentFile().replace(offset, bytes.size(), bytes);
}

// One payment with one W and one V record.
const std::u16string kDocument =
    u"<OBJECT FORMAT=\"DTAZV\">"
    u"<FirstBankCode>37040044</FirstBankCode><MyNumber>12345678</MyNumber><MyAddress>FIRMA MUSTER</MyAddress>"
    u"<CreationDate><DATE YEAR=\"2025\" MONTH=\"03\" DAY=\"1\"/></CreationDate>"
    u"<DailySerialNumber>07</DailySerialNumber>"
    u"<ExecutionDate><DATE YEAR=\"2025\" MONTH=\"3\" DAY=\"2\"/></ExecutionDate>"
    u"<ForwardingToAuthority>J</ForwardingToAuthority><RecordCount>1</RecordCount>"
    u"<TALDTAZVRecord><MyBankCode>37040044</MyBankCode><MyAccountCurrency>EUR</MyAccountCurrency>"
    u"<MyAccountNumber>532013000</MyAccountNumber><HisCountryCode>US</HisCountryCode>"
    u"<HisAddress>JOHN DOE</HisAddress><Amount><VALUE PREFIX=\"+\" CURRENCY=\"USD\">1234.5</VALUE></Amount>"
    u"<CostChargingKey>1</CostChargingKey><PaymentType>10</PaymentType>"
    u"<ReportRecordW><TransactionType>2</TransactionType><CodeNumber>123</CodeNumber><Country>USA</Country>"
    u"<CountryCodeIsoAlpha2>US</CountryCodeIsoAlpha2><Amount><VALUE PREFIX=\"-\" CURRENCY=\"\">12.5</VALUE></Amount>"
    u"</ReportRecordW>"
    u"<ReportRecordV><GoodsPurchased>MASCHINEN</GoodsPurchased><GoodsChapter>84</GoodsChapter><Country>JAPAN</Country>"
    u"<CountryCodeIsoAlpha2>JP</CountryCodeIsoAlpha2><Price><VALUE PREFIX=\"+\" CURRENCY=\"\">7</VALUE></Price>"
    u"<DirectMerchanting>J</DirectMerchanting><IndirectMerchanting>N</IndirectMerchanting>"
    u"<MerchantingGoodsNotSold>N</MerchantingGoodsNotSold></ReportRecordV>"
    u"</TALDTAZVRecord></OBJECT>";

std::u16string Document(std::u16string_view from, std::u16string_view to) {
    return ReplacedFirst(std::u16string(kDocument), from, to);
}

// An input of the fuzz corpus, by target and name.
std::string CorpusInput(const char* name) { return FileBytes(std::string(VQ_FUZZ_CORPUS) + "/" + name); }

TEST_F(DtazvValues, InputsAreRefusedOrKeptAsGiven) {
    using Input = std::function<HRESULT(ITALDTAZVFile*)>;
    auto load = [](std::string bytes) -> Input {
        return [bytes](ITALDTAZVFile* file) { return LoadBytes(file, bytes); };
    };
    auto put = [](std::u16string xml) -> Input { return [xml](ITALDTAZVFile* file) { return PutXml(file, xml); }; };
    // The one-payment file loaded, then one step.
    auto then = [](std::function<HRESULT(ITALDTAZVFile*)> step) -> Input {
        return [step](ITALDTAZVFile* file) {
            EXPECT_EQ(S_OK, LoadBytes(file, OnePaymentFile()));
            return step(file);
        };
    };
    const auto hisAddress = [](ITALDTAZVFile* file) { return Text(Item(file, 0).p, &ITALDTAZVRecord::get_HisAddress); };
    struct Case {
        const char* name;
        Input input;
        std::u16string refusal;  // the error's description; empty: accepted
        // Accepted: what a property then reads, and the bytes written at an offset of the file
        // (nothing written for a file whose save is refused).
        std::function<std::u16string(ITALDTAZVFile*)> stored = nullptr;
        std::u16string storedValue = u"";
        size_t offset = 0;
        std::string written = "";
        bool saves = true;
    };
    const Case kCases[] = {
        // Amounts in XML: only digits with "." and up to four decimals, for payments and
        // reporting records alike.
        {"payment Amount with a decimal comma", put(Document(u">1234.5<", u">1234,5<")),
         InvalidValue(u"Amount", u"1234,5")},
        {"W Amount 12,5,0", put(Document(u">12.5<", u">12,5,0<")), InvalidValue(u"Amount", u"12,5,0")},
        {"V Price in parentheses", put(Document(u"\"\">7<", u"\"\">(5)<")), InvalidValue(u"Price", u"(5)")},
        {"smallest amount with PREFIX +",
         put(Document(u"PREFIX=\"-\" CURRENCY=\"\">12.5<", u"PREFIX=\"+\" CURRENCY=\"\">922337203685477.5808<")),
         InvalidValue(u"Amount", u"922337203685477.5808")},
        // Dates in XML that form no calendar date.
        {"CreationDate 31 February", put(Document(u"MONTH=\"03\" DAY=\"1\"", u"MONTH=\"02\" DAY=\"31\"")),
         InvalidValue(u"CreationDate", u"<DATE YEAR=\"2025\" MONTH=\"02\" DAY=\"31\"/>")},
        {"ExecutionDate of a nineteen-digit YEAR",
         put(Document(u"YEAR=\"2025\" MONTH=\"3\"", u"YEAR=\"9999999999999999999\" MONTH=\"3\"")),
         InvalidValue(u"ExecutionDate", u"<DATE YEAR=\"9999999999999999999\" MONTH=\"3\" DAY=\"2\"/>")},
        // Whole numbers in XML beyond 32 bits.
        {"DailySerialNumber 4294967303", put(Document(u">07<", u">4294967303<")),
         InvalidValue(u"DailySerialNumber", u"4294967303")},
        {"RecordCount 4294967297", put(Document(u"<RecordCount>1<", u"<RecordCount>4294967297<")),
         InvalidValue(u"RecordCount", u"4294967297")},
        {"W TransactionType 99999999999", put(Document(u"<TransactionType>2<", u"<TransactionType>99999999999<")),
         InvalidValue(u"TransactionType", u"99999999999")},
        {"W CodeNumber -2147483649", put(Document(u"<CodeNumber>123<", u"<CodeNumber>-2147483649<")),
         InvalidValue(u"CodeNumber", u"-2147483649")},
        // Date fields of the file whose digits form no date.
        {"Q6 31 February", load(OnePaymentFile(163, "250231")), InvalidValue(u"Q6", u"250231")},
        {"Q8 month 13", load(OnePaymentFile(171, "251302")), InvalidValue(u"Q8", u"251302")},
        {"T5 day 00", load(OnePaymentFile(256 + 26, "250200")), InvalidValue(u"T5", u"250200")},

        // Accepted, and stored and written as given.
        {"lone CR in HisAddress",
         then([](ITALDTAZVFile* file) { return Item(file, 0)->put_HisAddress(CComBSTR(u"NAME\rSTRASSE")); }), u"",
         hisAddress, u"NAME STRASSE", 256 + 210, "NAME STRASSE" + std::string(23, ' ')},
        {"MyAddress lines in brackets",
         then([](ITALDTAZVFile* file) { return file->put_MyAddress(CComBSTR(u"(Firma Müller)\r\n(Hauptstr. 1)")); }),
         u"", [](ITALDTAZVFile* file) { return Text(file, &ITALDTAZVFile::get_MyAddress); },
         u"FIRMA MUELLER\r\nHAUPTSTR. 1", 58, "HAUPTSTR. 1" + std::string(24, ' ')},
        {"address line beginning outside the set",
         load(CorpusInput("dtazv_load/dtazv_address_line_beginning_outside_the_set.dtazv")), u"", hisAddress,
         u"JOHN DOE\r\nNEW YORK", 256 + 245, "NEW YORK" + std::string(27, ' ')},
        // Written by GetXML, read by PutXML; a save refuses any negative amount.
        {"smallest amount",
         put(Document(u"PREFIX=\"-\" CURRENCY=\"\">12.5<", u"PREFIX=\"-\" CURRENCY=\"\">922337203685477.5808<")), u"",
         [](ITALDTAZVFile* file) {
             CComPtr<ITALDTAZV_W_Record> record;
             EXPECT_EQ(S_OK, WRecords(Item(file, 0))->get_Item(0, &record));
             CURRENCY amount{};
             EXPECT_EQ(S_OK, record->get_Amount(&amount));
             return Widen(std::to_string(amount.int64));
         },
         Widen(std::to_string(INT64_MIN)), 0, "", false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        CComPtr<ITALDTAZVFile> file = NewFile();
        const HRESULT result = c.input(file);
        if (!ExpectRefusedOrAccepted(result, c.refusal)) continue;
        EXPECT_EQ(c.storedValue, c.stored(file));
        // The document gives every CR LF back as LF.
        auto lineFeeds = [](std::u16string text) {
            for (size_t at = text.find(u"\r\n"); at != std::u16string::npos; at = text.find(u"\r\n", at))
                text.erase(at, 1);
            return text;
        };
        CComPtr<ITALDTAZVFile> fromXml = NewFile();
        const HRESULT put = PutXml(fromXml, GetXml(file));
        EXPECT_EQ(S_OK, put);
        if (put == S_OK) {
            EXPECT_EQ(lineFeeds(c.storedValue), c.stored(fromXml));
        }
        if (!c.saves) continue;
        const std::string saved = SaveBytes(file);
        EXPECT_EQ(c.written, saved.substr(c.offset, c.written.size()));
        EXPECT_EQ(saved, SaveBytes(fromXml));
        CComPtr<ITALDTAZVFile> again = NewFile();
        if (const HRESULT loaded = LoadBytes(again, saved); loaded == S_OK) {
            EXPECT_EQ(c.storedValue, c.stored(again));
            EXPECT_EQ(saved, SaveBytes(again));
        } else {
            ADD_FAILURE() << "the saved file does not load: " << std::hex << loaded;
        }
    }
}

}  // namespace
}  // namespace dtazvtest
