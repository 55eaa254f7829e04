// dtausclient: a small client of the DTAUS component that uses it only through COM, as any client
// does. It loads a DTAUS or DTAZV file, prints its header fields, one line per payment record, the
// totals, the check sums and for DTAUS the result of Validate, and with --save-copy writes a copy.
// With --xml it prints the loaded file as its XML document instead; with --from-xml it reads an
// XML document, saves it as FILE (DTAZV when the root element's FORMAT is DTAZV, else DTAUS) and
// prints that. Names on the command line are UTF-8; --help gives the usage and the exit codes.
#include <atlbase.h>
#include <objbase.h>
#include <oleauto.h>
#include <windows.h>

#include <iconv.h>
#include <strings.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>

#include "VQTALDT2.h"
#include "msxml.h"

namespace {

// UTF-16 text as UTF-8 for the terminal, by the runtime's conversion (a lone surrogate, which
// no file value holds, becomes U+FFFD).
std::string Utf8(const OLECHAR* text, size_t length) {
    if (length == 0) return std::string();
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size > 0 ? size : 0), '\0');
    if (size > 0) WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), out.data(), size, nullptr, nullptr);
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
    void Append(const std::string& text) { description_ += text; }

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
    std::snprintf(text, sizeof text, "%lld,%02lld %s", hundredths / 100,
                  (hundredths < 0 ? -hundredths : hundredths) % 100, euro == VARIANT_TRUE ? "EUR" : "DM");
    return text;
}

template <class Interface>
std::string Text(Interface* object, HRESULT (Interface::*get)(BSTR*)) {
    CComBSTR value;
    Check((object->*get)(&value));
    return Utf8(value);
}

// Prints the DTAUS file and the result of Validate; whether Validate passed.
bool PrintFile(ITALDTAUSFile* file) {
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
        return true;
    }
    const CallFailed failed(valid);
    std::printf("Pruefung              0x%08X %s\n", static_cast<unsigned>(failed.Result()),
                failed.Description().c_str());
    return false;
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
// A DTAZV file has no Validate: it always counts as checked.
bool PrintDtazvFile(ITALDTAZVFile* file) {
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
    return true;
}

// The exit codes, as --help and the README give them.
enum ExitCode : int {
    kExitOk = 0,       // loaded (and for DTAUS, Validate passed); a conversion saved
    kExitRefused = 1,  // the component refused the file, the document or the conversion
    kExitUsage = 2,    // wrong arguments
    kExitInvalid = 3,  // loaded, but Validate refused the DTAUS file
};

// A failure that the client words itself: the text for stderr and the exit code.
struct ClientFailure {
    int exitCode;
    std::string message;
};

// A name from the command line in both forms: as given (UTF-8 on Linux), for messages and for
// reading the file here, and as UTF-16 for the component.
struct Name {
    std::string utf8;
    std::u16string wide;
    CComBSTR Bstr() const { return CComBSTR(static_cast<int>(wide.size()), wide.c_str()); }
};

// The argument with every byte outside ASCII as \xNN, so that a message can show a broken name.
std::string Escaped(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02X", c);
        out += c >= 0x20 && c < 0x80 ? std::string(1, static_cast<char>(c)) : std::string(hex);
    }
    return out;
}

// The name of argument converted strictly from UTF-8: a name with bytes that are no UTF-8 is
// refused as a wrong argument, never passed on changed.
Name NameOf(const char* argument, const char* what) {
    Name name{argument, {}};
    if (name.utf8.empty()) return name;
    const int size = static_cast<int>(name.utf8.size());
    const int count = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, argument, size, nullptr, 0);
    if (count <= 0)
        throw ClientFailure{kExitUsage, std::string("dtausclient: ") + what + " \"" + Escaped(name.utf8) +
                                            "\" ist kein gültiges UTF-8 (Namen werden als UTF-8 erwartet)"};
    name.wide.resize(static_cast<size_t>(count));
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, argument, size, name.wide.data(), count);
    return name;
}

// The folder of this program: the build puts the modules and vqregsvr beside it.
std::string ProgramFolder() {
    char buffer[4096];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0) return std::string();
    std::string path(buffer, static_cast<size_t>(length));
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// How to register module: the command, with the paths beside this program when they are there,
// and the registry that it goes into.
std::string RegistrationHint(const std::string& module) {
    const std::string folder = ProgramFolder();
    std::string tool = "vqregsvr", path = module;
    if (!folder.empty() && access((folder + "/" + module).c_str(), R_OK) == 0) {
        path = folder + "/" + module;
        if (access((folder + "/vqregsvr").c_str(), X_OK) == 0) tool = folder + "/vqregsvr";
    }
    const char* hive = std::getenv("VQ_REGISTRY");
    return "Registrieren mit: " + tool + " " + path +
           (hive && *hive ? std::string(" (Registry: ") + hive + ", aus VQ_REGISTRY)"
                          : std::string(" (Registry: die Standard-Registry, VQ_REGISTRY ist nicht gesetzt)"));
}

// A new object of the class that progId names; a class that is not registered, or whose module
// does not load, is reported with what is missing and how to register it.
template <class Interface>
CComPtr<Interface> NewObject(const OLECHAR* progId, const std::string& what, const std::string& module) {
    CLSID clsid{};
    HRESULT result = CLSIDFromProgID(progId, &clsid);
    CComPtr<Interface> object;
    if (SUCCEEDED(result)) result = object.CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER);
    if (SUCCEEDED(result)) return object;
    const std::string name = Utf8(const_cast<OLECHAR*>(progId), std::char_traits<char16_t>::length(progId));
    if (result == CO_E_CLASSSTRING || result == REGDB_E_CLASSNOTREG)
        throw ClientFailure{kExitRefused, "dtausclient: " + what + " (\"" + name + "\") ist nicht registriert.\n" +
                                              RegistrationHint(module)};
    if (HRESULT_FACILITY(result) == FACILITY_WIN32 || result == CO_E_ERRORINDLL)
        throw ClientFailure{kExitRefused, "dtausclient: " + what + " (\"" + name +
                                              "\") ist registriert, aber ihr Modul lädt nicht (" +
                                              CallFailed(result).Description() + ").\n" + RegistrationHint(module)};
    throw CallFailed(result);
}

template <class File>
CComPtr<File> NewFile(const OLECHAR* progId) {
    return NewObject<File>(progId, "Die Komponente VQTALDT2", "VQTALDT2.so");
}

// The XML methods create the DOM through COM; without it they fail with E_POINTER and no message,
// so the client looks for it first.
CComPtr<IXMLDOMDocument> NewDocument() {
    return NewObject<IXMLDOMDocument>(u"MSXML.DOMDocument", "Das XML-DOM", "libvqmsxml.so");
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

// A refused load: the component's message, and how far the reader got (the records it read stay
// in the object).
template <class File>
void ThrowLoadFailed(HRESULT result, File* file) {
    CallFailed failed(result);
    LONG count = 0;
    // A file that cannot be opened or read has no payments to count.
    if (HRESULT_FACILITY(result) != FACILITY_WIN32 && SUCCEEDED(file->get_RecordCount(&count))) {
        char text[96];
        std::snprintf(text, sizeof text, "\nAbgebrochen nach %ld %s.", static_cast<long>(count),
                      count == 1 ? "Zahlung" : "Zahlungen");
        failed.Append(text);
    }
    throw failed;
}

// Creates the file object by its ProgID, loads the file and prints it (print: the printout or the
// XML document), and saves the copy, if any, when the file passed its checks. The exit code.
template <class File>
int LoadAndPrint(const OLECHAR* progId, const Name& path, const Name& copy, bool (*print)(File*)) {
    CComPtr<File> file = NewFile<File>(progId);
    if (const HRESULT loaded = file->Load(path.Bstr()); FAILED(loaded)) ThrowLoadFailed(loaded, file.p);
    if (!print(file)) {
        std::fprintf(stderr, "dtausclient: Validate hat die Datei abgelehnt%s\n",
                     copy.utf8.empty() ? "." : "; keine Kopie geschrieben.");
        return kExitInvalid;
    }
    if (!copy.utf8.empty()) {
        Check(file->SaveCopyAs(copy.Bstr()));
        std::printf("Kopie                 %s\n", copy.utf8.c_str());
    }
    return kExitOk;
}

// The document text as UTF-8 bytes with a declaration that says so: GetXML declares UTF-16,
// right for the BSTR, wrong for the bytes printed.
std::string Utf8Document(BSTR xml) {
    std::string text = Utf8(xml);
    if (text.compare(0, 5, "<?xml") != 0) return text;
    const size_t end = text.find("?>");
    const size_t encoding = text.find("encoding", 0);
    if (end == std::string::npos || encoding == std::string::npos || encoding > end) return text;
    const size_t open = text.find_first_of("\"'", encoding);
    const size_t close = open == std::string::npos ? open : text.find(text[open], open + 1);
    if (close == std::string::npos || close > end) return text;
    return text.replace(open + 1, close - open - 1, "UTF-8");
}

// Prints the file object's XML document (ITALTransmogrify::GetXML) as UTF-8; for DTAUS, whether
// Validate passed (the document is printed either way).
template <class File>
bool PrintXml(File* file) {
    NewDocument();
    CComQIPtr<ITALTransmogrify> transmogrify(file);
    if (!transmogrify) throw CallFailed(E_NOINTERFACE);
    CComBSTR xml;
    Check(transmogrify->GetXML(&xml));
    const std::string text = Utf8Document(xml);
    std::fwrite(text.data(), 1, text.size(), stdout);
    if constexpr (std::is_same_v<File, ITALDTAUSFile>) {
        const HRESULT valid = file->Validate();
        if (FAILED(valid)) {
            const CallFailed failed(valid);
            std::fprintf(stderr, "Pruefung 0x%08X %s\n", static_cast<unsigned>(failed.Result()),
                         failed.Description().c_str());
            return false;
        }
    }
    return true;
}

// The encoding that the XML declaration at the head of bytes names, or "" when there is none.
std::string DeclaredEncoding(const std::string& bytes, size_t start) {
    if (bytes.compare(start, 5, "<?xml") != 0) return std::string();
    const size_t end = bytes.find("?>", start);
    size_t at = bytes.find("encoding", start);
    if (end == std::string::npos || at == std::string::npos || at > end) return std::string();
    at += 8;
    while (at < end && std::isspace(static_cast<unsigned char>(bytes[at]))) ++at;
    if (at >= end || bytes[at] != '=') return std::string();
    ++at;
    while (at < end && std::isspace(static_cast<unsigned char>(bytes[at]))) ++at;
    if (at >= end || (bytes[at] != '"' && bytes[at] != '\'')) return std::string();
    const size_t close = bytes.find(bytes[at], at + 1);
    return close == std::string::npos || close > end ? std::string() : bytes.substr(at + 1, close - at - 1);
}

// An XML document from a file, as UTF-16 for PutXML. Its encoding is that of its byte order mark
// (UTF-8, UTF-16 LE or BE), else the one its declaration names (any that iconv knows, such as
// UTF-8, ISO-8859-1 or windows-1252), else UTF-8. Bytes that do not decode are refused with the
// file's name and their offset, never replaced.
std::u16string ReadXmlFile(const Name& path) {
    const std::string prefix = "dtausclient: XML-Datei \"" + path.utf8 + "\": ";
    std::FILE* stream = std::fopen(path.utf8.c_str(), "rb");
    if (!stream) throw ClientFailure{kExitRefused, prefix + std::strerror(errno)};
    std::string bytes;
    char buffer[65536];
    for (size_t count; (count = std::fread(buffer, 1, sizeof buffer, stream)) > 0;) bytes.append(buffer, count);
    const bool readFailed = std::ferror(stream) != 0;
    std::fclose(stream);
    if (readFailed) throw ClientFailure{kExitRefused, prefix + "Lesefehler"};
    if (bytes.empty()) throw ClientFailure{kExitRefused, prefix + "die Datei ist leer"};

    std::string encoding;
    size_t start = 0;
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        encoding = "UTF-8", start = 3;
    } else if (bytes.compare(0, 2, "\xFF\xFE") == 0) {
        encoding = "UTF-16LE", start = 2;
    } else if (bytes.compare(0, 2, "\xFE\xFF") == 0) {
        encoding = "UTF-16BE", start = 2;
    } else {
        encoding = DeclaredEncoding(bytes, 0);
        if (encoding.empty()) encoding = "UTF-8";
        // A declaration readable byte by byte is no UTF-16 text; UTF-16 needs its byte order mark.
        if (strncasecmp(encoding.c_str(), "UTF-16", 6) == 0 || strncasecmp(encoding.c_str(), "UCS-2", 5) == 0)
            throw ClientFailure{kExitRefused, prefix + "erklärt " + encoding + ", hat aber keine Byte-Order-Mark"};
    }

    iconv_t converter = iconv_open("UTF-16LE", encoding.c_str());
    if (converter == reinterpret_cast<iconv_t>(-1))
        throw ClientFailure{kExitRefused, prefix + "die Kodierung \"" + encoding + "\" ist unbekannt"};
    // The encodings named above give at most two UTF-16 bytes per input byte; the buffer grows
    // for any other that gives more.
    std::string units((bytes.size() - start) * 2 + 2, '\0');
    char* in = bytes.data() + start;
    size_t inLeft = bytes.size() - start;
    size_t used = 0;
    int error = 0;
    for (;;) {
        char* out = units.data() + used;
        size_t outLeft = units.size() - used;
        const size_t converted = iconv(converter, &in, &inLeft, &out, &outLeft);
        error = converted == static_cast<size_t>(-1) ? errno : 0;
        used = units.size() - outLeft;
        if (error != E2BIG) break;
        units.resize(units.size() * 2);
    }
    iconv_close(converter);
    if (error != 0) {
        const size_t offset = static_cast<size_t>(in - bytes.data());
        throw ClientFailure{kExitRefused, prefix +
                                              (error == EINVAL ? "die Datei endet mitten in einem Zeichen"
                                                               : "ein Zeichen ist kein gültiges " + encoding) +
                                              " (Byte " + std::to_string(offset) + ")"};
    }
    const char* out = units.data() + used;
    std::u16string text;
    text.reserve(used / 2);
    for (const char* unit = units.data(); unit + 1 < out; unit += 2)
        text.push_back(
            static_cast<char16_t>(static_cast<unsigned char>(unit[0]) | static_cast<unsigned char>(unit[1]) << 8));
    return text;
}

// Whether the document is the XML form of a DTAZV file: the FORMAT attribute of its root element,
// as the DOM parses it, is DTAZV. A text that does not parse goes to the DTAUS form, whose PutXML
// reports the parser's error.
bool IsDtazvXml(const std::u16string& xml) {
    CComPtr<IXMLDOMDocument> document = NewDocument();
    Check(document->put_validateOnParse(VARIANT_FALSE));
    VARIANT_BOOL loaded = VARIANT_FALSE;
    if (document->loadXML(CComBSTR(static_cast<int>(xml.size()), xml.c_str()), &loaded) != S_OK ||
        loaded != VARIANT_TRUE)
        return false;
    CComPtr<IXMLDOMNode> format;
    if (document->selectSingleNode(CComBSTR(u"/*/@FORMAT"), &format) != S_OK || !format) return false;
    CComBSTR value;
    Check(format->get_text(&value));
    return Utf8(value) == "DTAZV";
}

// Reads the XML document into a new file object of the class (PutXML), saves it as target and
// prints it. A DTAUS file that Validate refuses is printed but not saved. The exit code.
template <class File>
int ConvertXml(const OLECHAR* progId, const std::u16string& xml, const Name& target, bool (*print)(File*)) {
    CComPtr<File> file = NewFile<File>(progId);
    CComQIPtr<ITALTransmogrify> transmogrify(file);
    if (!transmogrify) throw CallFailed(E_NOINTERFACE);
    Check(transmogrify->PutXML(CComBSTR(static_cast<int>(xml.size()), xml.c_str())));
    if constexpr (std::is_same_v<File, ITALDTAUSFile>) {
        if (FAILED(file->Validate())) {
            print(file);
            std::fprintf(stderr, "dtausclient: Validate hat die Datei abgelehnt; %s nicht gespeichert.\n",
                         target.utf8.c_str());
            return kExitInvalid;
        }
    }
    Check(file->SaveAs(target.Bstr()));
    std::printf("Gespeichert           %s\n", target.utf8.c_str());
    print(file);
    return kExitOk;
}

constexpr char kUsage[] =
    "usage: dtausclient [--save-copy COPY] [FILE]\n"
    "       dtausclient --xml [FILE]\n"
    "       dtausclient --from-xml XML FILE\n"
    "       dtausclient --help\n";

constexpr char kHelp[] =
    "\n"
    "Loads a DTAUS or DTAZV file through the VQTALDT2 component (COM) and prints it.\n"
    "A FILE whose first record is a Q record is read as DTAZV, any other as DTAUS.\n"
    "Without FILE the bundled sample " VQ_SAMPLE_FILE
    " is loaded.\n"
    "\n"
    "  --save-copy COPY   also write the loaded file to COPY (not when it fails its checks)\n"
    "  --xml              print only the file's XML document (UTF-8) on stdout\n"
    "  --from-xml XML     read the XML document XML (encoding by its byte order mark or its\n"
    "                     declaration), check it and save it as FILE, DTAZV when the root\n"
    "                     element's FORMAT is DTAZV, else DTAUS; nothing is saved on failure\n"
    "  --help             this text\n"
    "\n"
    "Names are taken as UTF-8. The module must be registered (vqregsvr VQTALDT2.so), for --xml\n"
    "and --from-xml also the DOM (vqregsvr libvqmsxml.so), in the registry that VQ_REGISTRY names.\n"
    "\n"
    "Exit codes:\n"
    "  0  loaded (for DTAUS, Validate passed); copy or conversion written\n"
    "  1  the component refused the file, the XML document or the conversion\n"
    "  2  wrong arguments\n"
    "  3  loaded, but Validate refused the DTAUS file (no copy, nothing saved)\n";

// Thrown for wrong arguments: the usage text goes to stderr.
struct UsageError {};

// The client's work after the arguments: COM initialised for its span.
int Run(const Name& path, const Name& copy, const Name& fromXml, bool asXml) {
    if (FAILED(CoInitialize(nullptr))) throw ClientFailure{kExitRefused, "dtausclient: COM startet nicht"};
    struct Uninitialize {
        ~Uninitialize() { CoUninitialize(); }
    } uninitialize;
    try {
        if (!fromXml.utf8.empty()) {
            std::printf("XML                   %s\n", fromXml.utf8.c_str());
            const std::u16string xml = ReadXmlFile(fromXml);
            if (IsDtazvXml(xml)) return ConvertXml<ITALDTAZVFile>(u"Veltrion.TALDTAZVFile", xml, path, PrintDtazvFile);
            return ConvertXml<ITALDTAUSFile>(u"Veltrion.TALDTAUSFile", xml, path, PrintFile);
        }
        // The XML document alone, so that the output can be read back with --from-xml.
        if (!asXml) std::printf("Datei                 %s\n", path.utf8.c_str());
        if (IsDtazvFile(path.utf8))
            return LoadAndPrint<ITALDTAZVFile>(u"Veltrion.TALDTAZVFile", path, copy,
                                               asXml ? PrintXml<ITALDTAZVFile> : PrintDtazvFile);
        return LoadAndPrint<ITALDTAUSFile>(u"Veltrion.TALDTAUSFile", path, copy,
                                           asXml ? PrintXml<ITALDTAUSFile> : PrintFile);
    } catch (const CallFailed& failed) {
        std::fflush(stdout);
        std::fprintf(stderr, "Fehler 0x%08X: %s\n", static_cast<unsigned>(failed.Result()),
                     failed.Description().empty() ? "(keine Beschreibung)" : failed.Description().c_str());
        return kExitRefused;
    }
}

int Main(int argc, char** argv) {
    Name path = NameOf(VQ_SAMPLE_FILE, "FILE");
    Name copy, fromXml;
    bool asXml = false, pathGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            std::printf("%s%s", kUsage, kHelp);
            return kExitOk;
        } else if (argument == "--save-copy") {
            if (++i == argc) throw UsageError{};
            copy = NameOf(argv[i], "COPY");
            if (copy.utf8.empty()) throw UsageError{};
        } else if (argument == "--xml") {
            asXml = true;
        } else if (argument == "--from-xml") {
            if (++i == argc) throw UsageError{};
            fromXml = NameOf(argv[i], "XML");
            if (fromXml.utf8.empty()) throw UsageError{};
        } else if (argument.size() > 1 && argument[0] == '-') {
            throw UsageError{};
        } else {
            if (pathGiven || argument.empty()) throw UsageError{};
            path = NameOf(argv[i], "FILE");
            pathGiven = true;
        }
    }
    // The XML document stands alone on the output; the conversion needs its target named.
    if (asXml && (!copy.utf8.empty() || !fromXml.utf8.empty())) throw UsageError{};
    if (!fromXml.utf8.empty() && (!pathGiven || !copy.utf8.empty())) throw UsageError{};
    return Run(path, copy, fromXml, asXml);
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Main(argc, argv);
    } catch (const UsageError&) {
        std::fprintf(stderr, "%s(dtausclient --help says more)\n", kUsage);
        return kExitUsage;
    } catch (const ClientFailure& failure) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s\n", failure.message.c_str());
        return failure.exitCode;
    }
}
