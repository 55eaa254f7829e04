// dtausclient: a small client of the DTAUS component that uses it only through COM, as any client
// does. It loads a DTAUS file, prints its header fields, one line per payment record, the totals,
// the check sums and the result of Validate, and with --save-copy writes a copy of the file.
//
//   dtausclient [--save-copy COPY] [FILE]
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

int Usage() {
    std::fprintf(stderr, "usage: dtausclient [--save-copy COPY] [FILE]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string path = VQ_SAMPLE_FILE;
    std::string copy;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--save-copy") == 0) {
            if (++i == argc) return Usage();
            copy = argv[i];
        } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
            return Usage();
        } else {
            path = argv[i];
        }
    }

    if (FAILED(CoInitialize(nullptr))) return 1;
    int exitCode = 0;
    try {
        CLSID clsid{};
        Check(CLSIDFromProgID(u"Veltrion.TALDTAUSFile", &clsid));
        CComPtr<ITALDTAUSFile> file;
        Check(file.CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER));
        std::printf("Datei                 %s\n", path.c_str());
        Check(file->Load(CComBSTR(path.c_str())));
        PrintFile(file);
        if (!copy.empty()) {
            Check(file->SaveCopyAs(CComBSTR(copy.c_str())));
            std::printf("Kopie                 %s\n", copy.c_str());
        }
    } catch (const CallFailed& failed) {
        std::fprintf(stderr, "Fehler 0x%08X: %s\n", static_cast<unsigned>(failed.Result()),
                     failed.Description().empty() ? "(keine Beschreibung)" : failed.Description().c_str());
        exitCode = 1;
    }
    CoUninitialize();
    return exitCode;
}
