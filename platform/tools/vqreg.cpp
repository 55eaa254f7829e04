// vqreg: prints, exports and imports the registry hive that VQ_REGISTRY names (or the default one).
//
//   vqreg [print [KEY]]       the hive, or one key and everything below it, in its text form
//   vqreg export FILE [KEY]   the same into FILE
//   vqreg import FILE         merges the keys and values of FILE (the text form) into the hive
//   vqreg path                the hive file in use
//   vqreg --help              the usage
//
// KEY is a full key path such as HKEY_CLASSES_ROOT\CLSID; HKCR, HKLM and HKCU may stand for the
// top-level keys.
#include "registry_hive.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

namespace {

using vqrt::registry::HiveKey;

constexpr char kUsage[] =
    "usage: vqreg [print [KEY]] | export FILE [KEY] | import FILE | path | --help\n"
    "KEY: e.g. HKEY_CLASSES_ROOT\\CLSID (HKCR, HKLM, HKCU abbreviate the top-level keys)\n";

constexpr char kHelp[] =
    "\n"
    "Shows and moves the registry hive of this platform: the file that VQ_REGISTRY names\n"
    "(default: $XDG_DATA_HOME/vqplatform/registry.hive).\n"
    "\n"
    "  print [KEY]         the hive, or KEY and everything below it, in its text form\n"
    "  export FILE [KEY]   the same into FILE\n"
    "  import FILE         merges the keys and values of FILE (the text form) into the hive\n"
    "  path                the hive file in use\n"
    "\n"
    "Modules are registered with vqregsvr MODULE. Exit codes: 0 success, 1 failure, 2 usage.\n";

int Usage() {
    std::fprintf(stderr, "%s", kUsage);
    return 2;
}

int Error(const std::string& text, LSTATUS status) {
    std::fprintf(stderr, "vqreg: %s (error %ld)\n", text.c_str(), static_cast<long>(status));
    return 1;
}

// The key path inside the hive for a key named from the command line.
std::vector<std::string> HivePath(const std::string& key) {
    std::vector<std::string> path = vqrt::registry::SplitKeyPath(key);
    if (path.empty()) return path;
    std::string top = vqrt::registry::FoldName(path[0]);
    std::vector<std::string> prefix;
    if (top == "hkcr" || top == "hkey_classes_root") {
        prefix = {vqrt::registry::kLocalMachine, "Software", "Classes"};
    } else if (top == "hklm") {
        prefix = {vqrt::registry::kLocalMachine};
    } else if (top == "hkcu") {
        prefix = {vqrt::registry::kCurrentUser};
    } else {
        return path;
    }
    prefix.insert(prefix.end(), path.begin() + 1, path.end());
    return prefix;
}

int Format(const std::string& hive, const std::string& key, std::string& text) {
    std::shared_ptr<const HiveKey> tree;
    if (LSTATUS status = vqrt::registry::ReadHive(hive, tree); status != ERROR_SUCCESS) {
        return Error("cannot read " + hive, status);
    }
    if (key.empty()) {
        text = vqrt::registry::FormatHive(*tree);
        return 0;
    }
    // Walk down by the folded names, printing each key with the case it is stored in.
    std::vector<std::string> stored;
    const HiveKey* found = tree.get();
    for (const std::string& name : HivePath(key)) {
        auto it = found->subkeys.find(vqrt::registry::FoldName(name));
        if (it == found->subkeys.end()) return Error("no key " + key, ERROR_FILE_NOT_FOUND);
        found = &it->second;
        stored.push_back(found->name);
    }
    text = vqrt::registry::FormatSubtree(*found, stored);
    return 0;
}

int Import(const std::string& hive, const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return Error("cannot open " + file, ERROR_FILE_NOT_FOUND);
    std::stringstream text;
    text << in.rdbuf();
    std::string problem;
    HiveKey check;
    if (!vqrt::registry::ParseHive(text.str(), check, &problem)) {
        return Error(file + ": not a hive text (" + problem + ")", ERROR_BADDB);
    }
    LSTATUS status = vqrt::registry::EditHive(hive, [&](HiveKey& root, bool& changed) {
        vqrt::registry::ParseHive(text.str(), root);
        changed = true;
        return LSTATUS(ERROR_SUCCESS);
    });
    return status == ERROR_SUCCESS ? 0 : Error("cannot write " + hive, status);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string command = args.empty() ? "print" : args[0];
    if (command == "--help" || command == "-h") {
        std::printf("%s%s", kUsage, kHelp);
        return 0;
    }
    std::string hive = vqrt::registry::CurrentHivePath();
    if (command == "path" && args.size() == 1) {
        std::printf("%s\n", hive.c_str());
        return 0;
    }
    if (command == "print" && args.size() <= 2) {
        std::string text;
        int result = Format(hive, args.size() == 2 ? args[1] : "", text);
        if (result == 0) std::fwrite(text.data(), 1, text.size(), stdout);
        return result;
    }
    if (command == "export" && (args.size() == 2 || args.size() == 3)) {
        std::string text;
        int result = Format(hive, args.size() == 3 ? args[2] : "", text);
        if (result != 0) return result;
        std::ofstream out(args[1], std::ios::binary | std::ios::trunc);
        out << text;
        return out.good() ? 0 : Error("cannot write " + args[1], ERROR_CANTWRITE);
    }
    if (command == "import" && args.size() == 2) return Import(hive, args[1]);
    return Usage();
}
