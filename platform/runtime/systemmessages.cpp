// FormatMessageA over the system message table: the English texts of the HRESULTs and Win32
// errors of this platform, each ending in CR LF as the system's texts do. An HRESULT of the
// Win32 facility has the text of its Win32 error.
#include "codepage1252.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// One table row. Both tables use DWORD codes, so signed HRESULTs are cast on entry and compare as
// plain unsigned numbers. The text is a string literal with static lifetime, so a row's pointer
// can be handed out without copying or freeing.
struct Message {
    DWORD code;
    const char* text;
};

// Keyed by the plain Win32 number, which also serves HRESULTs of the Win32 facility once
// SystemText has cut them down. Texts pass through ExpandInserts, so a percent sign in them starts
// an escape or insert: the ERROR_MR_MID_NOT_FOUND text needs two arguments unless
// FORMAT_MESSAGE_IGNORE_INSERTS is given.
constexpr Message kWin32Messages[] = {
    {ERROR_SUCCESS, "The operation completed successfully.\r\n"},
    {ERROR_INVALID_FUNCTION, "Incorrect function.\r\n"},
    {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified.\r\n"},
    {ERROR_PATH_NOT_FOUND, "The system cannot find the path specified.\r\n"},
    {ERROR_TOO_MANY_OPEN_FILES, "The system cannot open the file.\r\n"},
    {ERROR_ACCESS_DENIED, "Access is denied.\r\n"},
    {ERROR_INVALID_HANDLE, "The handle is invalid.\r\n"},
    {ERROR_NOT_ENOUGH_MEMORY, "Not enough memory resources are available to process this command.\r\n"},
    {ERROR_BAD_FORMAT, "An attempt was made to load a program with an incorrect format.\r\n"},
    {ERROR_INVALID_DATA, "The data is invalid.\r\n"},
    {ERROR_OUTOFMEMORY, "Not enough memory resources are available to complete this operation.\r\n"},
    {ERROR_NOT_SAME_DEVICE, "The system cannot move the file to a different disk drive.\r\n"},
    {ERROR_WRITE_PROTECT, "The media is write protected.\r\n"},
    {ERROR_WRITE_FAULT, "The system cannot write to the specified device.\r\n"},
    {ERROR_READ_FAULT, "The system cannot read from the specified device.\r\n"},
    {ERROR_GEN_FAILURE, "A device attached to the system is not functioning.\r\n"},
    {ERROR_SHARING_VIOLATION, "The process cannot access the file because it is being used by another process.\r\n"},
    {ERROR_LOCK_VIOLATION,
     "The process cannot access the file because another process has locked a portion of the file.\r\n"},
    {ERROR_HANDLE_EOF, "Reached the end of the file.\r\n"},
    {ERROR_HANDLE_DISK_FULL, "The disk is full.\r\n"},
    {ERROR_NOT_SUPPORTED, "The request is not supported.\r\n"},
    {ERROR_FILE_EXISTS, "The file exists.\r\n"},
    {ERROR_INVALID_PARAMETER, "The parameter is incorrect.\r\n"},
    {ERROR_DISK_FULL, "There is not enough space on the disk.\r\n"},
    {ERROR_CALL_NOT_IMPLEMENTED, "This function is not supported on this system.\r\n"},
    {ERROR_INSUFFICIENT_BUFFER, "The data area passed to a system call is too small.\r\n"},
    {ERROR_INVALID_NAME, "The filename, directory name, or volume label syntax is incorrect.\r\n"},
    {ERROR_MOD_NOT_FOUND, "The specified module could not be found.\r\n"},
    {ERROR_PROC_NOT_FOUND, "The specified procedure could not be found.\r\n"},
    {ERROR_DIR_NOT_EMPTY, "The directory is not empty.\r\n"},
    {ERROR_BUSY, "The requested resource is in use.\r\n"},
    {ERROR_ALREADY_EXISTS, "Cannot create a file when that file already exists.\r\n"},
    {ERROR_FILENAME_EXCED_RANGE, "The filename or extension is too long.\r\n"},
    {ERROR_MORE_DATA, "More data is available.\r\n"},
    {ERROR_NO_MORE_ITEMS, "No more data is available.\r\n"},
    {ERROR_MR_MID_NOT_FOUND,
     "The system cannot find message text for message number 0x%1 in the message file for %2.\r\n"},
    {ERROR_BADDB, "The configuration registry database is corrupt.\r\n"},
    {ERROR_BADKEY, "The configuration registry key is invalid.\r\n"},
    {ERROR_CANTOPEN, "The configuration registry key could not be opened.\r\n"},
    {ERROR_CANTREAD, "The configuration registry key could not be read.\r\n"},
    {ERROR_CANTWRITE, "The configuration registry key could not be written.\r\n"},
    {ERROR_REGISTRY_CORRUPT,
     "The registry is corrupted. The structure of one of the files containing registry data is corrupted, or the "
     "system's memory image of the file is corrupted, or the file could not be recovered because the alternate copy "
     "or log was absent or corrupted.\r\n"},
    {ERROR_KEY_DELETED, "Illegal operation attempted on a registry key that has been marked for deletion.\r\n"},
    {ERROR_NO_UNICODE_TRANSLATION,
     "No mapping for the Unicode character exists in the target multi-byte code page.\r\n"},
    {ERROR_DLL_INIT_FAILED, "A dynamic link library (DLL) initialization routine failed.\r\n"},
    {ERROR_RESOURCE_DATA_NOT_FOUND, "The specified image file did not contain a resource section.\r\n"},
    {ERROR_RESOURCE_TYPE_NOT_FOUND, "The specified resource type cannot be found in the image file.\r\n"},
    {ERROR_RESOURCE_NAME_NOT_FOUND, "The specified resource name cannot be found in the image file.\r\n"},
    {ERROR_RESOURCE_LANG_NOT_FOUND, "The specified resource language ID cannot be found in the image file.\r\n"},
};

// Searched with the full 32-bit code before any reduction to a Win32 error, so a row here takes
// precedence over the Win32 text. The STG_E_FILENOTFOUND text holds an insert and therefore needs
// one argument.
constexpr Message kHresultMessages[] = {
    {DWORD(E_NOTIMPL), "Not implemented\r\n"},
    {DWORD(E_NOINTERFACE), "No such interface supported\r\n"},
    {DWORD(E_POINTER), "Invalid pointer\r\n"},
    {DWORD(E_ABORT), "Operation aborted\r\n"},
    {DWORD(E_FAIL), "Unspecified error\r\n"},
    {DWORD(E_UNEXPECTED), "Catastrophic failure\r\n"},
    {DWORD(RPC_E_CHANGED_MODE), "Cannot change thread mode after it is set.\r\n"},
    {DWORD(CLASS_E_NOAGGREGATION), "Class does not support aggregation (or class object is remote)\r\n"},
    {DWORD(CLASS_E_CLASSNOTAVAILABLE), "ClassFactory cannot supply requested class\r\n"},
    {DWORD(REGDB_E_READREGDB), "Could not read key from registry\r\n"},
    {DWORD(REGDB_E_WRITEREGDB), "Could not write key to registry\r\n"},
    {DWORD(REGDB_E_KEYMISSING), "Could not find the key in the registry\r\n"},
    {DWORD(REGDB_E_INVALIDVALUE), "Invalid value for registry\r\n"},
    {DWORD(REGDB_E_CLASSNOTREG), "Class not registered\r\n"},
    {DWORD(REGDB_E_IIDNOTREG), "Interface not registered\r\n"},
    {DWORD(SELFREG_E_TYPELIB), "Failed to register/unregister type library\r\n"},
    {DWORD(SELFREG_E_CLASS), "Failed to register/unregister class\r\n"},
    {DWORD(CO_E_NOTINITIALIZED), "CoInitialize has not been called.\r\n"},
    {DWORD(CO_E_ALREADYINITIALIZED), "CoInitialize has already been called.\r\n"},
    {DWORD(CO_E_CLASSSTRING), "Invalid class string\r\n"},
    {DWORD(CO_E_APPNOTFOUND), "Application not found\r\n"},
    {DWORD(CO_E_DLLNOTFOUND), "DLL for class not found\r\n"},
    {DWORD(CO_E_ERRORINDLL), "Error in the DLL\r\n"},
    {DWORD(DISP_E_UNKNOWNINTERFACE), "Unknown interface.\r\n"},
    {DWORD(DISP_E_MEMBERNOTFOUND), "Member not found.\r\n"},
    {DWORD(DISP_E_PARAMNOTFOUND), "Parameter not found.\r\n"},
    {DWORD(DISP_E_TYPEMISMATCH), "Type mismatch.\r\n"},
    {DWORD(DISP_E_UNKNOWNNAME), "Unknown name.\r\n"},
    {DWORD(DISP_E_NONAMEDARGS), "No named arguments.\r\n"},
    {DWORD(DISP_E_BADVARTYPE), "Bad variable type.\r\n"},
    {DWORD(DISP_E_EXCEPTION), "Exception occurred.\r\n"},
    {DWORD(DISP_E_OVERFLOW), "Out of present range.\r\n"},
    {DWORD(DISP_E_BADINDEX), "Invalid index.\r\n"},
    {DWORD(DISP_E_UNKNOWNLCID), "Unknown language.\r\n"},
    {DWORD(DISP_E_ARRAYISLOCKED), "Memory is locked.\r\n"},
    {DWORD(DISP_E_BADPARAMCOUNT), "Invalid number of parameters.\r\n"},
    {DWORD(DISP_E_PARAMNOTOPTIONAL), "Parameter not optional.\r\n"},
    {DWORD(DISP_E_BADCALLEE), "Invalid callee.\r\n"},
    {DWORD(DISP_E_NOTACOLLECTION), "Does not support a collection.\r\n"},
    {DWORD(DISP_E_DIVBYZERO), "Division by zero.\r\n"},
    {DWORD(TYPE_E_UNSUPFORMAT), "Old format or invalid type library.\r\n"},
    {DWORD(TYPE_E_REGISTRYACCESS), "Error accessing the OLE registry.\r\n"},
    {DWORD(TYPE_E_LIBNOTREGISTERED), "Library not registered.\r\n"},
    {DWORD(TYPE_E_INVALIDSTATE), "Invalid forward reference, or reference to uncompiled type.\r\n"},
    {DWORD(TYPE_E_ELEMENTNOTFOUND), "Element not found.\r\n"},
    {DWORD(TYPE_E_BADMODULEKIND), "Wrong module kind for the operation.\r\n"},
    {DWORD(TYPE_E_CANTLOADLIBRARY), "Error loading type library/DLL.\r\n"},
    {DWORD(STG_E_INVALIDFUNCTION), "Unable to perform requested operation.\r\n"},
    {DWORD(STG_E_FILENOTFOUND), "%1 could not be found.\r\n"},
    {DWORD(STG_E_ACCESSDENIED), "Access Denied.\r\n"},
    {DWORD(STG_E_INSUFFICIENTMEMORY), "There is insufficient memory available to complete operation.\r\n"},
    {DWORD(STG_E_INVALIDPOINTER), "Invalid pointer error.\r\n"},
    {DWORD(STG_E_WRITEFAULT), "A disk error occurred during a write operation.\r\n"},
    {DWORD(STG_E_READFAULT), "A disk error occurred during a read operation.\r\n"},
    {DWORD(STG_E_INVALIDPARAMETER), "Invalid parameter error.\r\n"},
    {DWORD(STG_E_MEDIUMFULL), "There is insufficient disk space to complete operation.\r\n"},
    {DWORD(STG_E_REVERTED),
     "The object has been invalidated by a revert operation or the storage has been released.\r\n"},
    {DWORD(STG_E_CANTSAVE), "Can't save.\r\n"},
    {DWORD(NTE_BAD_DATA), "Bad Data.\r\n"},
};

// Linear search in which the first row with the code wins, so table order matters only for
// duplicates. A null result means the code has no text.
const char* Find(const Message* table, size_t count, DWORD code) {
    for (size_t i = 0; i < count; ++i)
        if (table[i].code == code) return table[i].text;
    return nullptr;
}

const char* SystemText(DWORD id) {
    // The id must still be whole here: once the mask below has removed the upper half, it could no
    // longer match an HRESULT row.
    if (const char* text = Find(kHresultMessages, std::size(kHresultMessages), id)) return text;
    // A Win32 error wrapped in an HRESULT (0x8007xxxx) and a plain Win32 error share the text.
    if ((id & 0xFFFF0000u) == 0x80070000u) id &= 0xFFFF;
    // E_INVALIDARG, 0x80070057, arrives here as 0x57 (87) and gets the ERROR_INVALID_PARAMETER
    // text, just as a plain 87 does.
    if (id <= 0xFFFF) return Find(kWin32Messages, std::size(kWin32Messages), id);
    // An HRESULT of another facility that has no row of its own ends here; its low half is not
    // tried as a Win32 error, since it would name an unrelated one.
    return nullptr;
}

// The system holds English texts only; the neutral and default language ids and English find them.
bool IsEnglishOrDefault(DWORD language) {
    // The low 10 bits of a language id are the primary language and the bits above them the
    // sublanguage, which is ignored. 0x0409 and 0x0809 both give 9, LANG_ENGLISH; 0x0400 gives 0,
    // LANG_NEUTRAL.
    WORD primary = WORD(language & 0x3FF);
    return primary == LANG_NEUTRAL || primary == LANG_ENGLISH;
}

// One insert argument: from the array of FORMAT_MESSAGE_ARGUMENT_ARRAY or the next of a va_list.
struct Arguments {
    // Used only when `array` is null. Both pointers are null when the caller passed no arguments,
    // and Get must not be called then.
    va_list* list;
    const DWORD_PTR* array;
    std::vector<DWORD_PTR> taken;  // va_list arguments read so far, by insert number

    // Insert numbers start at 1. A va_list can only be read forwards, so reaching insert 2 first
    // reads and keeps insert 1: for "%2 %1", Get(2) reads two arguments and Get(1) then returns
    // the stored first one. Each argument is read as one DWORD_PTR whatever its form says.
    DWORD_PTR Get(int number) {
        // The array's length is not known here, so the caller must supply as many elements as the
        // highest insert number in the text.
        if (array) return array[number - 1];
        while (int(taken.size()) < number) taken.push_back(va_arg(*list, DWORD_PTR));
        return taken[size_t(number - 1)];
    }
};

// One insert with its printf form ("s" when none is given).
bool FormatInsert(std::string& out, const std::string& form, DWORD_PTR value) {
    // The conversion is the last character of the form; flags, width and length prefix stand
    // before it. "08X" gives 'X'.
    char conversion = form.empty() ? 's' : form.back();
    if (conversion == 's' || conversion == 'S') {
        // Wide text is asked for by 'S' itself or by a w or l prefix, as in "ws" or "ls".
        bool wide = conversion == 'S' || form.find('w') != std::string::npos || form.find('l') != std::string::npos;
        if (!value) {
            out += "(null)";
        } else if (wide) {
            // Wide strings are read as 16-bit units up to the terminating zero, the width of a
            // Windows WCHAR, whatever size wchar_t has on the platform.
            auto* text = reinterpret_cast<const char16_t*>(value);
            out += vqrt::NarrowToAnsi(text, std::char_traits<char16_t>::length(text));
        } else {
            out += reinterpret_cast<const char*>(value);
        }
        return true;
    }
    // Only integer and character conversions go on to snprintf, because the value is passed as an
    // integer. A form such as ".2f" fails here, which FormatMessageA reports as
    // ERROR_INVALID_PARAMETER.
    if (!std::strchr("diuxXoc", conversion)) return false;
    std::string format = "%" + form;
    char buffer[64];
    // I64 is the Windows prefix for 64-bit integers, which the standard printf spells ll: "I64u"
    // becomes "%llu". The argument must be passed as a 64-bit type to match.
    if (form.find("I64") != std::string::npos) {
        format.replace(format.find("I64"), 3, "ll");
        std::snprintf(buffer, sizeof(buffer), format.c_str(), (unsigned long long)value);
    } else {
        // Without I64 only the low 32 bits of the argument count: 0x100000005 prints as 5 with
        // "u". The form "08X" turns 0x1F into "0000001F".
        std::snprintf(buffer, sizeof(buffer), format.c_str(), unsigned(value));
    }
    out += buffer;
    return true;
}

// Expands the escapes and inserts of a message text; false when an insert has no argument.
bool ExpandInserts(const char* text, Arguments& arguments, bool haveArguments, std::string& out) {
    for (const char* p = text; *p; ++p) {
        if (*p != '%') {
            out.push_back(*p);
            continue;
        }
        // Steps onto the character after the percent sign, so each branch below ends on the last
        // character it used and the loop's increment moves past it.
        char next = *++p;
        if (next == '0') return true;  // ends the message without a line break
        if (next == 'n') {
            out += "\r\n";
        } else if (next == 'r') {
            out.push_back('\r');
        } else if (next == 't') {
            out.push_back('\t');
        } else if (next >= '1' && next <= '9') {
            int number = next - '0';
            // A second digit always belongs to the number: "%12" is insert 12, and "%123" is
            // insert 12 followed by a literal 3.
            if (p[1] >= '0' && p[1] <= '9') number = number * 10 + (*++p - '0');
            std::string form;
            if (p[1] == '!') {
                // The form lies between two exclamation marks: "%1!08X!" yields "08X". Leaving `p`
                // on the closing mark keeps the form out of the output; without a closing mark the
                // message is rejected.
                const char* end = std::strchr(p + 2, '!');
                if (!end) return false;
                form.assign(p + 2, end);
                p = end;
            }
            // `haveArguments` is tested first because Get would otherwise read through null
            // pointers.
            if (!haveArguments || !FormatInsert(out, form, arguments.Get(number))) return false;
        } else if (next) {
            out.push_back(next);  // %% %. %! and the like stand for the character itself
        } else {
            // The text ended right after a percent sign, which is dropped. `p` is on the
            // terminator, so going on with the loop would step past the end of the string.
            break;
        }
    }
    return true;
}

}  // namespace

// Picks the source text, expands it into a string, then delivers it to the caller's buffer or a
// new block. Returns the length without the terminating zero, or 0 with the last error set on
// failure.
STDAPI_(DWORD)
FormatMessageA(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId, LPSTR lpBuffer, DWORD nSize,
               va_list* Arguments) {
    const char* source = nullptr;
    // FORMAT_MESSAGE_FROM_STRING wins when both source flags are set, and the message id and
    // language are then ignored.
    if (dwFlags & FORMAT_MESSAGE_FROM_STRING) {
        source = static_cast<const char*>(lpSource);
    } else if (dwFlags & FORMAT_MESSAGE_FROM_SYSTEM) {
        if (!IsEnglishOrDefault(dwLanguageId)) {
            SetLastError(ERROR_RESOURCE_LANG_NOT_FOUND);
            return 0;
        }
        source = SystemText(dwMessageId);
        if (!source) {
            SetLastError(ERROR_MR_MID_NOT_FOUND);
            return 0;
        }
    }
    // Catches a null source string and a call with neither source flag. `lpBuffer` is needed even
    // with FORMAT_MESSAGE_ALLOCATE_BUFFER, as the address that receives the block's pointer.
    if (!source || !lpBuffer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string text;
    if (dwFlags & FORMAT_MESSAGE_IGNORE_INSERTS) {
        // The text is copied as it stands, percent sequences included, so messages with inserts
        // can be fetched without arguments.
        text = source;
    } else {
        // The same parameter carries either a va_list pointer or an array address, and only this
        // flag tells them apart; exactly one of the two fields is filled when it is not null.
        const bool isArray = (dwFlags & FORMAT_MESSAGE_ARGUMENT_ARRAY) != 0;
        ::Arguments arguments{
            isArray ? nullptr : Arguments, isArray ? reinterpret_cast<const DWORD_PTR*>(Arguments) : nullptr, {}};
        // A null `Arguments` is an error only if the text really has an insert; plain texts and
        // escapes such as "%n" expand without it.
        if (!ExpandInserts(source, arguments, Arguments != nullptr, text)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
    }
    if (dwFlags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
        // lpBuffer receives a block that the caller frees with LocalFree.
        SIZE_T size = text.size() + 1 > nSize ? text.size() + 1 : nSize;
        // Here `nSize` is a minimum, not a limit: a text of 19 characters takes 20 bytes when
        // `nSize` is 0 and 256 when it is 256.
        auto* block = static_cast<char*>(LocalAlloc(LMEM_FIXED, size));
        if (!block) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
        std::memcpy(block, text.c_str(), text.size() + 1);
        *reinterpret_cast<char**>(lpBuffer) = block;
        return DWORD(text.size());
    }
    // The terminating zero must fit too. "Unspecified error" with its CR LF has 19 characters:
    // `nSize` 19 fails and leaves the buffer untouched, while 20 succeeds and returns 19.
    if (text.size() + 1 > nSize) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(lpBuffer, text.c_str(), text.size() + 1);
    return DWORD(text.size());
}
