// The registry hive's tree, its text form and its file.
#include "registry_hive.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

namespace vqrt::registry {

std::string FoldName(std::string_view name) {
    std::string folded(name);
    for (char& c : folded) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return folded;
}

const HiveKey* FindKey(const HiveKey& root, const std::vector<std::string>& path) {
    const HiveKey* key = &root;
    for (const std::string& name : path) {
        auto it = key->subkeys.find(FoldName(name));
        if (it == key->subkeys.end()) return nullptr;
        key = &it->second;
    }
    return key;
}

HiveKey* FindKey(HiveKey& root, const std::vector<std::string>& path) {
    return const_cast<HiveKey*>(FindKey(static_cast<const HiveKey&>(root), path));
}

HiveKey& CreateKey(HiveKey& root, const std::vector<std::string>& path, bool* created) {
    HiveKey* key = &root;
    bool isNew = false;
    for (const std::string& name : path) {
        auto [it, inserted] = key->subkeys.try_emplace(FoldName(name));
        if (inserted) it->second.name = name;
        isNew = inserted;
        key = &it->second;
    }
    if (created) *created = isNew;
    return *key;
}

std::vector<std::string> SplitKeyPath(std::string_view path) {
    std::vector<std::string> names;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('\\', start);
        if (end == std::string_view::npos) end = path.size();
        if (end > start) names.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

// ---- text form -------------------------------------------------------------------------------
// Key lines are "[A\B\C]"; value lines are `"name"=...` or `@=...` for the default value, with
// "text" for a REG_SZ that ends in its one NUL, expand:"text" likewise for REG_EXPAND_SZ,
// dword:0000002a for a four-byte REG_DWORD, and hex(type):01,02,... for everything else. Bytes
// outside printable ASCII are written as \xNN so the file stays plain ASCII; '\' and '"' are
// escaped in texts. In key names, which cannot hold '\', '%XX' escapes the same bytes and '%'.
namespace {

constexpr const char* kHeader = "; vqplatform registry hive\n";

bool Printable(unsigned char c) { return c >= 0x20 && c < 0x7F; }

std::string Hex2(unsigned char c) {
    char buffer[3];
    std::snprintf(buffer, sizeof buffer, "%02x", c);
    return buffer;
}

std::string QuoteText(std::string_view text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '\\' || c == '"') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (Printable(c)) {
            out += static_cast<char>(c);
        } else {
            out += "\\x" + Hex2(c);
        }
    }
    return out + "\"";
}

std::string EscapeKeyName(std::string_view name) {
    std::string out;
    for (unsigned char c : name) {
        if (c == '%' || c == ']' || !Printable(c)) {
            out += "%" + Hex2(c);
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

bool IsSingleText(const std::string& data) {
    return !data.empty() && data.back() == '\0' && data.find('\0') == data.size() - 1;
}

std::string FormatValue(const HiveValue& value) {
    std::string line = value.name.empty() ? "@" : QuoteText(value.name);
    line += '=';
    if (value.type == REG_SZ && IsSingleText(value.data)) {
        line += QuoteText(std::string_view(value.data).substr(0, value.data.size() - 1));
    } else if (value.type == REG_EXPAND_SZ && IsSingleText(value.data)) {
        line += "expand:" + QuoteText(std::string_view(value.data).substr(0, value.data.size() - 1));
    } else if (value.type == REG_DWORD && value.data.size() == 4) {
        DWORD number;
        std::memcpy(&number, value.data.data(), 4);
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "dword:%08x", static_cast<unsigned>(number));
        line += buffer;
    } else {
        line += "hex(" + std::to_string(value.type) + "):";
        for (size_t i = 0; i < value.data.size(); ++i) {
            if (i) line += ',';
            line += Hex2(static_cast<unsigned char>(value.data[i]));
        }
    }
    return line + "\n";
}

void FormatKey(const HiveKey& key, std::string& keyPath, std::string& out) {
    out += "\n[" + keyPath + "]\n";
    for (const auto& [folded, value] : key.values) out += FormatValue(value);
    for (const auto& [folded, subkey] : key.subkeys) {
        size_t length = keyPath.size();
        keyPath += "\\" + EscapeKeyName(subkey.name);
        FormatKey(subkey, keyPath, out);
        keyPath.resize(length);
    }
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool ReadHexByte(std::string_view text, size_t at, char& out) {
    if (at + 2 > text.size()) return false;
    int high = HexDigit(text[at]), low = HexDigit(text[at + 1]);
    if (high < 0 || low < 0) return false;
    out = static_cast<char>(high * 16 + low);
    return true;
}

// Reads a quoted text starting at `at` (the opening quote); advances `at` past the closing one.
bool ReadQuoted(std::string_view line, size_t& at, std::string& out) {
    if (at >= line.size() || line[at] != '"') return false;
    for (++at; at < line.size(); ++at) {
        char c = line[at];
        if (c == '"') {
            ++at;
            return true;
        }
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++at >= line.size()) return false;
        if (line[at] == 'x') {
            char byte;
            if (!ReadHexByte(line, at + 1, byte)) return false;
            out += byte;
            at += 2;
        } else {
            out += line[at];
        }
    }
    return false;
}

bool ParseKeyPath(std::string_view text, std::vector<std::string>& path) {
    for (std::string& name : SplitKeyPath(text)) {
        std::string decoded;
        for (size_t i = 0; i < name.size(); ++i) {
            if (name[i] != '%') {
                decoded += name[i];
                continue;
            }
            char byte;
            if (!ReadHexByte(name, i + 1, byte)) return false;
            decoded += byte;
            i += 2;
        }
        path.push_back(std::move(decoded));
    }
    return !path.empty();
}

bool ParseValueLine(std::string_view line, HiveValue& value) {
    size_t at = 0;
    if (line[0] == '@') {
        at = 1;
    } else if (!ReadQuoted(line, at, value.name)) {
        return false;
    }
    if (at >= line.size() || line[at] != '=') return false;
    std::string_view rest = line.substr(at + 1);
    auto readText = [&](size_t from, DWORD type) {
        size_t position = from;
        if (!ReadQuoted(rest, position, value.data) || position != rest.size()) return false;
        value.data += '\0';
        value.type = type;
        return true;
    };
    if (rest.starts_with("\"")) return readText(0, REG_SZ);
    if (rest.starts_with("expand:")) return readText(7, REG_EXPAND_SZ);
    if (rest.starts_with("dword:")) {
        std::string digits(rest.substr(6));
        if (digits.size() != 8) return false;
        char* end = nullptr;
        unsigned long number = std::strtoul(digits.c_str(), &end, 16);
        if (*end != '\0') return false;
        DWORD dword = static_cast<DWORD>(number);
        value.type = REG_DWORD;
        value.data.assign(reinterpret_cast<const char*>(&dword), 4);
        return true;
    }
    if (rest.starts_with("hex(")) {
        size_t close = rest.find("):");
        if (close == std::string_view::npos) return false;
        std::string typeText(rest.substr(4, close - 4));
        char* end = nullptr;
        unsigned long type = std::strtoul(typeText.c_str(), &end, 10);
        if (typeText.empty() || *end != '\0') return false;
        value.type = static_cast<DWORD>(type);
        std::string_view bytes = rest.substr(close + 2);
        for (size_t i = 0; i < bytes.size(); i += 3) {
            char byte;
            if (!ReadHexByte(bytes, i, byte)) return false;
            if (i + 2 < bytes.size() && bytes[i + 2] != ',') return false;
            value.data += byte;
        }
        return true;
    }
    return false;
}

}  // namespace

std::string FormatHive(const HiveKey& root) {
    std::string out = kHeader;
    for (const auto& [folded, top] : root.subkeys) {
        std::string keyPath = EscapeKeyName(top.name);
        FormatKey(top, keyPath, out);
    }
    return out;
}

std::string FormatSubtree(const HiveKey& key, const std::vector<std::string>& path) {
    std::string keyPath;
    for (const std::string& name : path) keyPath += (keyPath.empty() ? "" : "\\") + EscapeKeyName(name);
    std::string out;
    FormatKey(key, keyPath, out);
    return out;
}

bool ParseHive(std::string_view text, HiveKey& root, std::string* error) {
    HiveKey* current = nullptr;
    size_t lineNumber = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line[0] == ';') continue;
        bool ok;
        if (line[0] == '[') {
            std::vector<std::string> path;
            ok = line.back() == ']' && ParseKeyPath(line.substr(1, line.size() - 2), path);
            if (ok) current = &CreateKey(root, path);
        } else {
            HiveValue value;
            ok = current && ParseValueLine(line, value);
            if (ok) current->values[FoldName(value.name)] = std::move(value);
        }
        if (!ok) {
            if (error) *error = "line " + std::to_string(lineNumber) + ": " + std::string(line);
            return false;
        }
    }
    return true;
}

// ---- the file --------------------------------------------------------------------------------
std::string CurrentHivePath() {
    if (const char* path = std::getenv("VQ_REGISTRY"); path && *path) return path;
    std::string data;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') {
        data = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || !*home) {
            const passwd* user = getpwuid(getuid());
            home = user ? user->pw_dir : "/tmp";
        }
        data = std::string(home) + "/.local/share";
    }
    return data + "/vqplatform/registry.hive";
}

namespace {

// What a file's status tells of its contents: a file replaced by a writer has another inode (or,
// when the inode is reused, later times), and one written in place has later times or another size.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    timespec modified{};
    timespec changed{};

    explicit FileStamp(const struct stat& status)
        : device(status.st_dev),
          inode(status.st_ino),
          size(status.st_size),
          modified(status.st_mtim),
          changed(status.st_ctim) {}
    FileStamp() = default;
    bool operator==(const FileStamp& other) const {
        return device == other.device && inode == other.inode && size == other.size &&
               modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec &&
               changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
    }
};

// The last tree read from each hive file, with the text it was read from and the file's stamp
// then. A file whose stamp is unchanged is taken as unchanged (one stat per call) only once the
// stamp has settled: file times advance in coarse ticks, so a change made within the same tick
// as the last read (a new file may even reuse the old inode) leaves the stamp as it was. Until
// the file's time lies a safe margin before the moment it was last read, each call reads the
// text again and parses it only when it differs.
struct CachedHive {
    std::string text;
    std::shared_ptr<const HiveKey> tree;
    FileStamp stamp;
    bool settled = false;
};
std::mutex gCacheMutex;
std::map<std::string, CachedHive> gCache;

// How far the file's time must lie before the moment of reading: well beyond the clock tick of
// file times on file systems with fine times; file systems that keep whole seconds (their times
// have no fraction) get a few seconds.
bool Settled(const timespec& modified, const timespec& readAt) {
    const long long margin = modified.tv_nsec == 0 ? 3'000'000'000LL : 100'000'000LL;
    const long long file = modified.tv_sec * 1'000'000'000LL + modified.tv_nsec;
    const long long read = readAt.tv_sec * 1'000'000'000LL + readAt.tv_nsec;
    return file + margin < read;
}

const std::shared_ptr<const HiveKey>& EmptyTree() {
    static const std::shared_ptr<const HiveKey> empty = std::make_shared<const HiveKey>();
    return empty;
}

LSTATUS StatusFromErrno(int error, LSTATUS otherwise) {
    return (error == EACCES || error == EPERM || error == EROFS) ? ERROR_ACCESS_DENIED : otherwise;
}

// The cached tree when the file's stamp is settled and unchanged.
bool FindSettled(const std::string& hivePath, std::shared_ptr<const HiveKey>& tree) {
    struct stat status {};
    if (stat(hivePath.c_str(), &status) != 0) return false;
    const FileStamp stamp(status);
    std::lock_guard lock(gCacheMutex);
    auto it = gCache.find(hivePath);
    if (it == gCache.end() || !it->second.settled || !(it->second.stamp == stamp)) return false;
    tree = it->second.tree;
    return true;
}

LSTATUS LoadFile(const std::string& hivePath, std::shared_ptr<const HiveKey>& tree) {
    if (FindSettled(hivePath, tree)) return ERROR_SUCCESS;
    timespec readAt{};
    clock_gettime(CLOCK_REALTIME, &readAt);
    int fd = open(hivePath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            tree = EmptyTree();
            return ERROR_SUCCESS;
        }
        return StatusFromErrno(errno, ERROR_CANTREAD);
    }
    // The stamp is taken before the text: a change during the read leaves a stamp that differs
    // from the file's next one, so the next call reads again.
    struct stat status {};
    if (fstat(fd, &status) != 0) {
        close(fd);
        return ERROR_CANTREAD;
    }
    const FileStamp stamp(status);
    std::string text;
    text.reserve(static_cast<size_t>(status.st_size));
    char buffer[65536];
    for (;;) {
        ssize_t count = read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) {
            close(fd);
            return ERROR_CANTREAD;
        }
        if (count == 0) break;
        text.append(buffer, static_cast<size_t>(count));
    }
    close(fd);
    std::lock_guard lock(gCacheMutex);
    CachedHive& cached = gCache[hivePath];
    if (!cached.tree || cached.text != text) {
        auto parsed = std::make_shared<HiveKey>();
        if (!ParseHive(text, *parsed)) {
            cached.settled = false;
            return ERROR_REGISTRY_CORRUPT;
        }
        cached.text = std::move(text);
        cached.tree = std::move(parsed);
    }
    cached.stamp = stamp;
    cached.settled = Settled(stamp.modified, readAt) && Settled(stamp.changed, readAt);
    tree = cached.tree;
    return ERROR_SUCCESS;
}

bool MakeParentFolders(const std::string& filePath) {
    for (size_t slash = filePath.find('/', 1); slash != std::string::npos; slash = filePath.find('/', slash + 1)) {
        std::string folder = filePath.substr(0, slash);
        if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) return false;
    }
    return true;
}

bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t count = write(fd, text.data() + done, text.size() - done);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return false;
        done += static_cast<size_t>(count);
    }
    return true;
}

// Writes the tree to a new file beside the hive and renames it over the hive, so that readers
// (which take no lock) always see either the old or the new file whole. Like the Windows
// registry, which writes its hives to disk lazily, the file is not forced to the disk on each
// change: a registration writes many values, and each would wait for the disk.
LSTATUS StoreFile(const std::string& hivePath, const HiveKey& tree) {
    static std::atomic<unsigned> counter{0};
    std::string temporary = hivePath + ".new." + std::to_string(getpid()) + "." + std::to_string(++counter);
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return StatusFromErrno(errno, ERROR_CANTWRITE);
    bool written = WriteAll(fd, FormatHive(tree));
    if (close(fd) != 0) written = false;
    if (!written || rename(temporary.c_str(), hivePath.c_str()) != 0) {
        unlink(temporary.c_str());
        return ERROR_CANTWRITE;
    }
    return ERROR_SUCCESS;
}

}  // namespace

LSTATUS ReadHive(const std::string& hivePath, std::shared_ptr<const HiveKey>& tree) { return LoadFile(hivePath, tree); }

LSTATUS EditHive(const std::string& hivePath, const HiveEdit& edit) {
    if (!MakeParentFolders(hivePath)) return StatusFromErrno(errno, ERROR_CANTWRITE);
    // The lock lives in a file of its own: the hive file itself is replaced by every write.
    std::string lockPath = hivePath + ".lock";
    int lockFd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (lockFd < 0) return StatusFromErrno(errno, ERROR_CANTWRITE);
    while (flock(lockFd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            close(lockFd);
            return ERROR_CANTWRITE;
        }
    }
    std::shared_ptr<const HiveKey> current;
    LSTATUS status = LoadFile(hivePath, current);
    if (status == ERROR_SUCCESS) {
        HiveKey edited = *current;
        bool changed = false;
        status = edit(edited, changed);
        if (status == ERROR_SUCCESS && changed) status = StoreFile(hivePath, edited);
    }
    close(lockFd);
    return status;
}

}  // namespace vqrt::registry
