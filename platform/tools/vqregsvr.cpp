// vqregsvr: the regsvr32 of this platform. Loads a module by path and calls its DllRegisterServer,
// or with /u its DllUnregisterServer, in the hive that VQ_REGISTRY names, and reports the result
// with its system message text.
//
//   vqregsvr [/u] [/s] MODULE
//   vqregsvr --help
//
// Exit codes: 0 success, 2 usage, 3 the module does not load, 4 it lacks the entry point,
// 5 the entry point failed. /s prints nothing on success.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string MessageText(DWORD code) {
    LPSTR buffer = nullptr;
    DWORD length =
        FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<LPSTR>(&buffer), 0, nullptr);
    std::string text = length ? std::string(buffer, length) : "(no message text)";
    if (buffer) LocalFree(buffer);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

void Report(const char* what, const std::string& path, HRESULT hr) {
    std::fprintf(stderr, "vqregsvr: %s %s failed: 0x%08X %s\n", what, path.c_str(), static_cast<unsigned>(hr),
                 MessageText(static_cast<DWORD>(hr)).c_str());
}

constexpr char kUsage[] = "usage: vqregsvr [/u] [/s] MODULE\n";

constexpr char kHelp[] =
    "\n"
    "Registers the COM classes of MODULE (a shared library such as VQTALDT2.so or libvqmsxml.so)\n"
    "by calling its DllRegisterServer, the regsvr32 of this platform, in the registry hive file\n"
    "that VQ_REGISTRY names (default: $XDG_DATA_HOME/vqplatform/registry.hive).\n"
    "\n"
    "  /u, -u       unregister instead (DllUnregisterServer)\n"
    "  /s, -s       print nothing on success\n"
    "  --help, -h   this text\n"
    "\n"
    "Exit codes: 0 success, 2 usage, 3 the module does not load, 4 it lacks the entry point,\n"
    "5 the entry point failed.\n";

}  // namespace

int main(int argc, char** argv) {
    bool unregister = false, silent = false;
    std::string path;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "/?") == 0) {
            std::printf("%s%s", kUsage, kHelp);
            return 0;
        }
        if (argv[i][0] == '-' && argv[i][1] == '-') {
            // No module name starts with "--"; an unknown option is a usage error, not a module.
            path.clear();
            break;
        }
        if (strcasecmp(argv[i], "/u") == 0 || std::strcmp(argv[i], "-u") == 0) {
            unregister = true;
        } else if (strcasecmp(argv[i], "/s") == 0 || std::strcmp(argv[i], "-s") == 0) {
            silent = true;
        } else if (path.empty()) {
            path = argv[i];
        } else {
            path.clear();
            break;
        }
    }
    if (path.empty()) {
        std::fprintf(stderr, "%s(vqregsvr --help says more)\n", kUsage);
        return 2;
    }
    const char* entryName = unregister ? "DllUnregisterServer" : "DllRegisterServer";
    HMODULE module = LoadLibraryA(path.c_str());
    if (!module) {
        Report("loading", path, HRESULT_FROM_WIN32(GetLastError()));
        return 3;
    }
    auto entry = reinterpret_cast<HRESULT (*)()>(reinterpret_cast<void*>(GetProcAddress(module, entryName)));
    if (!entry) {
        Report(entryName, path, HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND));
        FreeLibrary(module);
        return 4;
    }
    HRESULT hr = entry();
    FreeLibrary(module);
    if (FAILED(hr)) {
        Report(entryName, path, hr);
        return 5;
    }
    if (!silent) {
        std::printf("%s in %s succeeded: 0x%08X %s\n", entryName, path.c_str(), static_cast<unsigned>(hr),
                    MessageText(static_cast<DWORD>(hr)).c_str());
    }
    return 0;
}
