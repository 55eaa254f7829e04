// dtausclient: a small client of the DTAUS component that uses it only through COM, as any client
// does. It loads a DTAUS file, prints its header fields, one line per payment record, the totals,
// the check sums and the result of Validate, and with --save-copy writes a copy of the file.
// With --xml it prints the loaded file as its XML document instead; with --from-xml it reads an
// XML document (UTF-8, or UTF-16 with a byte order mark), saves it as FILE, a DTAZV file when the
// document's FORMAT is DTAZV and else a DTAUS file, and prints that.
//
//   dtausclient [--save-copy COPY] [FILE]
//   dtausclient --xml [FILE]
//   dtausclient --from-xml XML FILE
//
// Without FILE it loads the bundled sample. A failure prints the component's message with the
// HRESULT and ends with exit code 1; wrong arguments end with exit code 2.
#include <atlbase.h>
#include <objbase.h>
#include <oleauto.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "VQTALDT2.h"

namespace {

// UTF-16 text as UTF-8 for the terminal.
std::string Utf8(const OLECHAR* text, size_t length) {
    std::string out;
    for (size_t i = 0; i < length; ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string Utf8(BSTR text) { return text ? Utf8(text, SysStringLen(text)) : std::string(); }

// A multi-line value on one line: its lines joined with " / ".
std::string OneLine(BSTR text) {
    std::string line;
    for (char c : Utf8(text)) {
        if (c == '\r') continue;
        line += c == '\n' ? std::string(" / ") : std::string(1, c);
    }
    return line;
}

// A failed call: the HRESULT and the description of the thread's error object, if there is one.
class CallFailed {
public:
    explicit CallFailed(HRESULT result) : result_(result) {
        CComPtr<IErrorInfo> info;
        if (GetErrorInfo(0, &info) == S_OK && info) {
            CComBSTR text;
            if (SUCCEEDED(info->GetDescription(&text))) description_ = Utf8(text);
        }
        if (description_.empty()) {
            // No error object (the call failed before the component ran): the system's text.
            char buffer[512] = {};
            if (FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                               static_cast<DWORD>(result), 0, buffer, sizeof buffer, nullptr))
                description_ = buffer;
        }
        while (!description_.empty() && (description_.back() == '\n' || description_.back() == '\r'))
            description_.pop_back();
    }
    HRESULT Result() const { return result_; }
    const std::string& Description() const { return description_; }

private:
    HRESULT result_;
    std::string description_;
};

void Check(HRESULT result) {
    if (FAILED(result)) throw CallFailed(result);
}

std::string DateText(DATE date) {
    if (date == 0.0) return "-";
    SYSTEMTIME time{};
    if (!VariantTimeToSystemTime(date, &time)) return "?";
    char text[32];
    std::snprintf(text, sizeof text, "%02u.%02u.%04u", time.wDay, time.wMonth, time.wYear);
    return text;
}

// An amount with two decimals and a decimal comma, as a German reader expects it.
std::string AmountText(CURRENCY amount, VARIANT_BOOL euro) {
    const long long hundredths = amount.int64 / 100;
    char text[48];
    std::snprintf(text, sizeof text, "%lld,%02lld %s", hundredths / 100, (hundredths < 0 ? -hundredths : hundredths) % 100,
                  euro == VARIANT_TRUE ? "EUR" : "DM");
    return text;
}

template <class Interface>
std::string Text(Interface* object, HRESULT (Interface::*get)(BSTR*)) {
    CComBSTR value;
    Check((object->*get)(&value));
    return Utf8(value);
}

void PrintFile(ITALDTAUSFile* file) {
    VARIANT_BOOL euro = VARIANT_TRUE;
    DATE creation = 0, execution = 0;
    Check(file->get_EuroCurrency(&euro));
    Check(file->get_CreationDate(&creation));
    Check(file->get_ExecutionDate(&execution));
    std::printf("Art (A3)              %s\n", Text(file, &ITALDTAUSFile::get_Type).c_str());
    std::printf("BLZ (A4)              %s\n", Text(file, &ITALDTAUSFile::get_MyBankCode).c_str());
    std::printf("Name (A6)             %s\n", Text(file, &ITALDTAUSFile::get_MyName).c_str());
    std::printf("Erstellt (A7)         %s\n", DateText(creation).c_str());
    std::printf("Konto (A9)            %s\n", Text(file, &ITALDTAUSFile::get_MyAccountNumber).c_str());
    std::printf("Referenz (A10)        %s\n", Text(file, &ITALDTAUSFile::get_ReferenceNumber).c_str());
    std::printf("Ausfuehrung (A11b)    %s\n", DateText(execution).c_str());
    std::printf("Waehrung (A12)        %s\n", euro == VARIANT_TRUE ? "EUR" : "DM");

    LONG count = 0;
    Check(file->get_RecordCount(&count));
    std::printf("\n%ld Zahlungen:\n", static_cast<long>(count));
    for (LONG i = 0; i < count; ++i) {
        CComPtr<ITALDTAUSRecord> record;
        Check(file->get_RecordItem(i, &record));
        LONG key = 0, extension = 0;
        CURRENCY amount{};
        VARIANT_BOOL recordEuro = VARIANT_TRUE;
        Check(record->get_TextKey(&key));
        Check(record->get_TextKeyExtension(&extension));
        Check(record->get_Amount(&amount));
        Check(record->get_EuroCurrency(&recordEuro));
        CComBSTR hisName, purpose;
        Check(record->get_HisName(&hisName));
        Check(record->get_Purpose(&purpose));
        std::printf("%4ld  BLZ %s  Konto %s  TK %02ld%03ld  %18s  %s  [%s]\n", static_cast<long>(i + 1),
                    Text(record.p, &ITALDTAUSRecord::get_HisBankCode).c_str(),
                    Text(record.p, &ITALDTAUSRecord::get_HisAccountNumber).c_str(), static_cast<long>(key),
                    static_cast<long>(extension), AmountText(amount, recordEuro).c_str(), OneLine(hisName).c_str(),
                    OneLine(purpose).c_str());
    }

    CURRENCY total{};
    Check(file->get_TotalAmount(&total));
    std::printf("\nSumme                 %s\n", AmountText(total, euro).c_str());
    std::printf("Kontonummern-Summe    %s\n", Text(file, &ITALDTAUSFile::get_AccountNumberCheckSum).c_str());
    std::printf("BLZ-Summe             %s\n", Text(file, &ITALDTAUSFile::get_BankCodeCheckSum).c_str());

    const HRESULT valid = file->Validate();
    if (SUCCEEDED(valid)) {
        std::printf("Pruefung              in Ordnung\n");
    } else {
        const CallFailed failed(valid);
        std::printf("Pruefung              0x%08X %s\n", static_cast<unsigned>(failed.Result()),
                    failed.Description().c_str());
    }
}

// A DTAZV amount with as many decimals as its field carries (3 for a payment, 1 for a
// reporting record) and a decimal comma.
std::string DecimalText(CURRENCY amount, int decimals) {
    long long units = amount.int64;
    for (int i = decimals; i < 4; ++i) units /= 10;
    long long scale = 1;
    for (int i = 0; i < decimals; ++i) scale *= 10;
    char text[48];
    std::snprintf(text, sizeof text, "%lld,%0*lld", units / scale, decimals, (units < 0 ? -units : units) % scale);
    return text;
}

// A DTAZV file: the Q record's header, each payment with its W and V reporting records, the sums.
void PrintDtazvFile(ITALDTAZVFile* file) {
    DATE creation = 0, execution = 0;
    LONG serial = 0;
    Check(file->get_CreationDate(&creation));
    Check(file->get_ExecutionDate(&execution));
    Check(file->get_DailySerialNumber(&serial));
    CComBSTR address;
    Check(file->get_MyAddress(&address));
    std::printf("BLZ (Q3)              %s\n", Text(file, &ITALDTAZVFile::get_FirstBankCode).c_str());
    std::printf("Kundennummer (Q4)     %s\n", Text(file, &ITALDTAZVFile::get_MyNumber).c_str());
    std::printf("Anschrift (Q5)        %s\n", OneLine(address).c_str());
    std::printf("Erstellt (Q6)         %s\n", DateText(creation).c_str());
    std::printf("Laufnummer (Q7)       %02ld\n", static_cast<long>(serial));
    std::printf("Ausfuehrung (Q8)      %s\n", DateText(execution).c_str());

    LONG count = 0;
    Check(file->get_RecordCount(&count));
    std::printf("\n%ld Zahlungen:\n", static_cast<long>(count));
    for (LONG i = 0; i < count; ++i) {
        CComPtr<ITALDTAZVRecord> record;
        Check(file->get_RecordItem(i, &record));
        CURRENCY amount{};
        Check(record->get_Amount(&amount));
        CComBSTR hisAddress, purpose;
        Check(record->get_HisAddress(&hisAddress));
        Check(record->get_Purpose(&purpose));
        std::printf("%4ld  %s %s  Konto %s  %s %s  %s  [%s]\n", static_cast<long>(i + 1),
                    Text(record.p, &ITALDTAZVRecord::get_HisCountryCode).c_str(),
                    Text(record.p, &ITALDTAZVRecord::get_HisBankCode).c_str(),
                    Text(record.p, &ITALDTAZVRecord::get_HisAccountNumber).c_str(), DecimalText(amount, 3).c_str(),
                    Text(record.p, &ITALDTAZVRecord::get_Currency).c_str(), OneLine(hisAddress).c_str(),
                    OneLine(purpose).c_str());
        CComPtr<IDispatch> dispatch;
        Check(record->get_ReportingRecordsW(&dispatch));
        CComQIPtr<ITALDTAZV_W_Records> wRecords(dispatch);
        dispatch.Release();
        Check(record->get_ReportingRecordsV(&dispatch));
        CComQIPtr<ITALDTAZV_V_Records> vRecords(dispatch);
        LONG wCount = 0, vCount = 0;
        if (wRecords) Check(wRecords->get_Count(&wCount));
        if (vRecords) Check(vRecords->get_Count(&vCount));
        for (LONG k = 0; k < wCount; ++k) {
            CComPtr<ITALDTAZV_W_Record> w;
            Check(wRecords->get_Item(k, &w));
            LONG type = 0, code = 0;
            CURRENCY wAmount{};
            Check(w->get_TransactionType(&type));
            Check(w->get_CodeNumber(&code));
            Check(w->get_Amount(&wAmount));
            std::printf("        W  Art %ld  Kennzahl %03ld  %s  %s  %s\n", static_cast<long>(type),
                        static_cast<long>(code), Text(w.p, &ITALDTAZV_W_Record::get_Country).c_str(),
                        DecimalText(wAmount, 1).c_str(), Text(w.p, &ITALDTAZV_W_Record::get_Info).c_str());
        }
        for (LONG k = 0; k < vCount; ++k) {
            CComPtr<ITALDTAZV_V_Record> v;
            Check(vRecords->get_Item(k, &v));
            LONG chapter = 0;
            CURRENCY price{};
            Check(v->get_GoodsChapter(&chapter));
            Check(v->get_Price(&price));
            std::printf("        V  Kapitel %02ld  %s  %s  %s\n", static_cast<long>(chapter),
                        Text(v.p, &ITALDTAZV_V_Record::get_GoodsPurchased).c_str(),
                        Text(v.p, &ITALDTAZV_V_Record::get_Country).c_str(), DecimalText(price, 1).c_str());
        }
    }
    std::printf("\nPruefsumme (Z3)       %s\n", Text(file, &ITALDTAZVFile::get_AmountCheckSum).c_str());
}

// Whether the file starts like a DTAZV file: its first record is a Q record (type byte at offset 4).
bool IsDtazvFile(const std::string& path) {
    std::FILE* stream = std::fopen(path.c_str(), "rb");
    if (!stream) return false;
    char head[5] = {};
    const bool dtazv = std::fread(head, 1, sizeof head, stream) == sizeof head && head[4] == 'Q';
    std::fclose(stream);
    return dtazv;
}

// A new file object of the class the ProgID names.
template <class File>
CComPtr<File> NewFile(const OLECHAR* progId) {
    CLSID clsid{};
    Check(CLSIDFromProgID(progId, &clsid));
    CComPtr<File> file;
    Check(file.CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER));
    return file;
}

// Creates the file object by its ProgID, loads the file, prints it and saves the copy, if any.
template <class File>
void LoadAndPrint(const OLECHAR* progId, const std::string& path, const std::string& copy, void (*print)(File*)) {
    CComPtr<File> file = NewFile<File>(progId);
    Check(file->Load(CComBSTR(path.c_str())));
    print(file);
    if (!copy.empty()) {
        Check(file->SaveCopyAs(CComBSTR(copy.c_str())));
        std::printf("Kopie                 %s\n", copy.c_str());
    }
}

// The whole file as UTF-16: UTF-16 little-endian after its byte order mark, else UTF-8 (a byte
// order mark skipped). A file that cannot be read is reported like a failed call.
std::u16string ReadXmlFile(const std::string& path) {
    std::FILE* stream = std::fopen(path.c_str(), "rb");
    if (!stream) throw CallFailed(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    std::string bytes;
    char buffer[4096];
    for (size_t count; (count = std::fread(buffer, 1, sizeof buffer, stream)) > 0;) bytes.append(buffer, count);
    std::fclose(stream);
    std::u16string text;
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE) {
        for (size_t i = 2; i + 1 < bytes.size(); i += 2)
            text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                                 static_cast<unsigned char>(bytes[i + 1]) << 8));
        return text;
    }
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
    if (bytes.empty()) return text;
    const int count = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    if (count <= 0) throw CallFailed(HRESULT_FROM_WIN32(ERROR_NO_UNICODE_TRANSLATION));
    text.resize(static_cast<size_t>(count));
    MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(), count);
    return text;
}

// Prints the file object's XML document (ITALTransmogrify::GetXML) as UTF-8.
template <class File>
void PrintXml(File* file) {
    CComQIPtr<ITALTransmogrify> transmogrify(file);
    if (!transmogrify) throw CallFailed(E_NOINTERFACE);
    CComBSTR xml;
    Check(transmogrify->GetXML(&xml));
    std::fputs(Utf8(xml).c_str(), stdout);
}

// Whether the document is the XML form of a DTAZV file: its root element names the format DTAZV.
bool IsDtazvXml(const std::u16string& xml) {
    return xml.find(u"FORMAT=\"DTAZV\"") != std::u16string::npos || xml.find(u"FORMAT='DTAZV'") != std::u16string::npos;
}

// Reads the XML document into a new file object of the class (PutXML), saves it as target and
// prints it.
template <class File>
void ConvertXml(const OLECHAR* progId, const std::u16string& xml, const std::string& target, void (*print)(File*)) {
    CComPtr<File> file = NewFile<File>(progId);
    CComQIPtr<ITALTransmogrify> transmogrify(file);
    if (!transmogrify) throw CallFailed(E_NOINTERFACE);
    Check(transmogrify->PutXML(CComBSTR(static_cast<int>(xml.size()), xml.c_str())));
    Check(file->SaveAs(CComBSTR(target.c_str())));
    std::printf("Gespeichert           %s\n", target.c_str());
    print(file);
}

int Usage() {
    std::fprintf(stderr, "usage: dtausclient [--save-copy COPY] [FILE]\n"
                         "       dtausclient --xml [FILE]\n"
                         "       dtausclient --from-xml XML FILE\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string path = VQ_SAMPLE_FILE;
    std::string copy;
    std::string fromXml;
    bool asXml = false;
    bool pathGiven = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--save-copy") == 0) {
            if (++i == argc) return Usage();
            copy = argv[i];
        } else if (std::strcmp(argv[i], "--xml") == 0) {
            asXml = true;
        } else if (std::strcmp(argv[i], "--from-xml") == 0) {
            if (++i == argc) return Usage();
            fromXml = argv[i];
        } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
            return Usage();
        } else {
            path = argv[i];
            pathGiven = true;
        }
    }
    // The XML document stands alone on the output; the conversion needs its target named.
    if (asXml && (!copy.empty() || !fromXml.empty())) return Usage();
    if (!fromXml.empty() && (!pathGiven || !copy.empty())) return Usage();

    if (FAILED(CoInitialize(nullptr))) return 1;
    int exitCode = 0;
    try {
        if (!fromXml.empty()) {
            std::printf("XML                   %s\n", fromXml.c_str());
            const std::u16string xml = ReadXmlFile(fromXml);
            if (IsDtazvXml(xml))
                ConvertXml<ITALDTAZVFile>(u"Veltrion.TALDTAZVFile", xml, path, PrintDtazvFile);
            else
                ConvertXml<ITALDTAUSFile>(u"Veltrion.TALDTAUSFile", xml, path, PrintFile);
        } else {
            // The XML document alone, so that the output can be read back with --from-xml.
            if (!asXml) std::printf("Datei                 %s\n", path.c_str());
            if (IsDtazvFile(path))
                LoadAndPrint<ITALDTAZVFile>(u"Veltrion.TALDTAZVFile", path, copy,
                                            asXml ? PrintXml<ITALDTAZVFile> : PrintDtazvFile);
            else
                LoadAndPrint<ITALDTAUSFile>(u"Veltrion.TALDTAUSFile", path, copy,
                                            asXml ? PrintXml<ITALDTAUSFile> : PrintFile);
        }
    } catch (const CallFailed& failed) {
        std::fprintf(stderr, "Fehler 0x%08X: %s\n", static_cast<unsigned>(failed.Result()),
                     failed.Description().empty() ? "(keine Beschreibung)" : failed.Description().c_str());
        exitCode = 1;
    }
    CoUninitialize();
    return exitCode;
}
