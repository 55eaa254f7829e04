// The registry hive: an in-memory tree of keys and values, its readable text form, and the file
// that holds it, shared by every process that uses the runtime. Writers lock the file, re-read
// it, apply their change and replace it with a new file, so that no writer loses another's change.
#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vqrt::registry {

// One value of a key: its name as written (empty for the default value), type and raw bytes.
struct HiveValue {
    std::string name;
    DWORD type = REG_NONE;
    std::string data;
};

// One key: its name as written and its subkeys and values, both ordered by the folded name so
// that look-ups ignore case and enumeration runs in alphabetical order.
struct HiveKey {
    std::string name;
    std::map<std::string, HiveKey> subkeys;
    std::map<std::string, HiveValue> values;
};

// The name that keys and values are compared by: A-Z folded to lower case.
std::string FoldName(std::string_view name);

// The names of the top-level keys inside the hive.
inline constexpr const char* kLocalMachine = "HKEY_LOCAL_MACHINE";
inline constexpr const char* kCurrentUser = "HKEY_CURRENT_USER";
inline constexpr const char* kUsers = "HKEY_USERS";

// The key below `root` at `path` (each element one key name), or nullptr.
const HiveKey* FindKey(const HiveKey& root, const std::vector<std::string>& path);
HiveKey* FindKey(HiveKey& root, const std::vector<std::string>& path);
// The key at `path`, created with every missing parent; `created` tells whether the last was new.
HiveKey& CreateKey(HiveKey& root, const std::vector<std::string>& path, bool* created = nullptr);

// Splits a key path at backslashes, leaving out empty names.
std::vector<std::string> SplitKeyPath(std::string_view path);

// The text form of the tree: one "[full\key\path]" line per key, then its values, one per line.
std::string FormatHive(const HiveKey& root);
// The text form of one key and everything below it, its lines naming `path` in full.
std::string FormatSubtree(const HiveKey& key, const std::vector<std::string>& path);
// Reads the text form into `root`, merging it into what is already there; false when the text is
// not in that form (`error` then names the line).
bool ParseHive(std::string_view text, HiveKey& root, std::string* error = nullptr);

// The hive file that the environment names now: VQ_REGISTRY, else the user's data folder.
std::string CurrentHivePath();

// The tree in the hive file (empty when the file does not exist yet); ERROR_SUCCESS or the error.
LSTATUS ReadHive(const std::string& hivePath, std::shared_ptr<const HiveKey>& tree);

// Changes the hive file: `edit` runs on the newest tree under the writers' lock and returns its
// status; when it succeeds and sets `changed`, the new tree replaces the file.
using HiveEdit = std::function<LSTATUS(HiveKey& root, bool& changed)>;
LSTATUS EditHive(const std::string& hivePath, const HiveEdit& edit);

}  // namespace vqrt::registry
