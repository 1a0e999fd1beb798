#include "platform/registry/registry.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <limits.h>
#include <mutex>
#include <set>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/registry/posix/regfile.h"
#include "platform/win/posix/winfile.h"

using reg_layer::RegKey;
using reg_layer::RegTree;
using reg_layer::RegValue;

namespace {

const char kInternetSettings[] = "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

// A registry file larger than this is not taken for one.
constexpr size_t kMaxFileSize = 64u << 20;

constexpr REGSAM kWriteRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | DELETE | WRITE_DAC | WRITE_OWNER;

// ---------------------------------------------------------------- handles

struct KeyHandle {
    std::string file;  // the registry file the key was opened in
    std::string path;  // full key path, UTF-8
    REGSAM access = 0;
};

std::mutex g_handleMutex;
// The open handles. Made with the first open and freed with the last close:
// never destroyed while a handle is open (handles may outlive static
// destruction), and nothing left over when a module that holds this layer
// is unloaded with all its keys closed.
std::set<KeyHandle*>* g_liveHandles = nullptr;
std::set<KeyHandle*>& LiveHandles() {
    if (g_liveHandles == nullptr) g_liveHandles = new std::set<KeyHandle*>();
    return *g_liveHandles;
}

std::string RegistryFile() {
    const char* named = std::getenv("VEMOMPI_REGISTRY");
    if (named != nullptr && named[0] != '\0') return named;
    std::string dir = win_layer::UserConfigDir();
    if (dir.empty()) return std::string();
    return dir + "/vemompi/registry.reg";
}

const char* PredefinedRoot(HKEY h) {
    if (h == HKEY_CLASSES_ROOT) return "HKEY_CLASSES_ROOT";
    if (h == HKEY_CURRENT_USER) return "HKEY_CURRENT_USER";
    if (h == HKEY_LOCAL_MACHINE) return "HKEY_LOCAL_MACHINE";
    if (h == HKEY_USERS) return "HKEY_USERS";
    if (h == HKEY_CURRENT_CONFIG) return "HKEY_CURRENT_CONFIG";
    return nullptr;
}

// A copy of what the handle names, so that a handle closed by another
// thread meanwhile is never touched.
bool Resolve(HKEY h, KeyHandle* out) {
    if (const char* root = PredefinedRoot(h)) {
        out->file = RegistryFile();
        out->path = root;
        out->access = KEY_ALL_ACCESS;
        return true;
    }
    std::lock_guard<std::mutex> lock(g_handleMutex);
    auto* handle = reinterpret_cast<KeyHandle*>(h);
    if (g_liveHandles == nullptr || g_liveHandles->count(handle) == 0) return false;
    *out = *handle;
    return true;
}

HKEY NewHandle(const std::string& file, const std::string& path, REGSAM access) {
    auto* handle = new KeyHandle{file, path, access};
    std::lock_guard<std::mutex> lock(g_handleMutex);
    LiveHandles().insert(handle);
    return reinterpret_cast<HKEY>(handle);
}

// ---------------------------------------------------------------- paths and names

// base + "\\" + sub, with sub given in the ANSI code page.
LONG JoinPath(const std::string& base, LPCSTR sub, std::string* full) {
    *full = base;
    if (sub == nullptr || sub[0] == '\0') return ERROR_SUCCESS;
    if (sub[0] == '\\') return ERROR_BAD_PATHNAME;
    std::vector<std::string> parts;
    if (!reg_layer::SplitPath(win_layer::AnsiToUtf8(sub, std::strlen(sub)), &parts)) return ERROR_BAD_PATHNAME;
    for (const std::string& part : parts) *full += "\\" + part;
    return ERROR_SUCCESS;
}

// The name of a value in UTF-8 (null and "" are the default value). Names
// that hold a line break cannot be written in the file.
bool ValueName(LPCSTR name, std::string* out) {
    *out = name != nullptr ? win_layer::AnsiToUtf8(name, std::strlen(name)) : std::string();
    return out->find_first_of("\r\n") == std::string::npos;
}

bool HasSeparator(const std::string& path) { return path.find('\\') != std::string::npos; }

// The key's path in the case it is stored with.
std::string StoredPath(const RegTree& tree, const std::string& path) {
    const RegKey* key = tree.Find(path);
    return key != nullptr ? key->path : path;
}

// ---------------------------------------------------------------- the environment's proxy

// "scheme://user:password@host:port/path" as "host:port".
std::string ProxyHost(const char* lower, const char* upper) {
    const char* value = std::getenv(lower);
    if (value == nullptr || value[0] == '\0') value = std::getenv(upper);
    if (value == nullptr) return std::string();
    std::string v = value;
    size_t scheme = v.find("://");
    if (scheme != std::string::npos) v = v.substr(scheme + 3);
    size_t slash = v.find('/');
    if (slash != std::string::npos) v = v.substr(0, slash);
    size_t at = v.rfind('@');
    if (at != std::string::npos) v = v.substr(at + 1);
    return v;
}

void ApplyEnvironment(RegTree* view) {
    RegKey& key = view->Ensure(kInternetSettings);
    if (key.Find("ProxyEnable") != nullptr || key.Find("ProxyServer") != nullptr || key.Find("AutoConfigURL") != nullptr)
        return;
    std::string http = ProxyHost("http_proxy", "HTTP_PROXY");
    std::string https = ProxyHost("https_proxy", "HTTPS_PROXY");
    std::string server;
    if (!http.empty()) server = "http=" + http;
    if (!https.empty()) server += (server.empty() ? "https=" : ";https=") + https;
    RegValue enable{"ProxyEnable", REG_DWORD, std::string("\0\0\0\0", 4)};
    if (!server.empty()) enable.data[0] = 1;
    key.Set(enable);
    if (!server.empty()) key.Set(RegValue{"ProxyServer", REG_SZ, server});
}

// ---------------------------------------------------------------- the file

std::string DirectoryOf(const std::string& file) {
    size_t slash = file.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return file.substr(0, slash);
}

// The file itself when the name is a symbolic link, so that replacing it
// keeps the link.
std::string TargetOf(const std::string& file) {
    struct stat st;
    if (lstat(file.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char resolved[PATH_MAX];
        if (realpath(file.c_str(), resolved) != nullptr) return resolved;
    }
    return file;
}

// Whether the registry may be changed: the file (or, before it exists, the
// nearest existing directory above it) may be written. A file without any
// write permission bit counts as read-only even for the superuser.
bool MayWrite(const std::string& name) {
    if (name.empty()) return false;
    std::string file = TargetOf(name);
    struct stat st;
    if (stat(file.c_str(), &st) == 0) {
        if ((st.st_mode & 0222) == 0 || access(file.c_str(), W_OK) != 0) return false;
        return access(DirectoryOf(file).c_str(), W_OK | X_OK) == 0;
    }
    std::string dir = DirectoryOf(file);
    while (stat(dir.c_str(), &st) != 0) {
        if (dir == "/" || dir == ".") return false;
        dir = DirectoryOf(dir);
    }
    return S_ISDIR(st.st_mode) && access(dir.c_str(), W_OK | X_OK) == 0;
}

LONG ReadTree(const std::string& file, RegTree* tree) {
    if (file.empty()) return ERROR_SUCCESS;  // no place for a registry: an empty one
    int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return ERROR_SUCCESS;
        return errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_CANTREAD;
    }
    std::string bytes;
    char chunk[65536];
    while (true) {
        ssize_t n = read(fd, chunk, sizeof(chunk));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            close(fd);
            return ERROR_CANTREAD;
        }
        if (n == 0) break;
        bytes.append(chunk, static_cast<size_t>(n));
        if (bytes.size() > kMaxFileSize) {
            close(fd);
            return ERROR_REGISTRY_CORRUPT;
        }
    }
    close(fd);
    int badLine = 0;
    return reg_layer::ParseRegText(bytes, tree, &badLine) ? ERROR_SUCCESS : ERROR_REGISTRY_CORRUPT;
}

// What the calls see: the file and the environment's proxy.
LONG LoadView(const std::string& file, RegTree* view) {
    LONG rc = ReadTree(file, view);
    if (rc == ERROR_SUCCESS) ApplyEnvironment(view);
    return rc;
}

bool MakeDirectories(const std::string& dir) {
    struct stat st;
    if (stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    if (dir == "/" || dir == ".") return false;
    if (!MakeDirectories(DirectoryOf(dir))) return false;
    return mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Writes the text as a new file beside the old one and puts it in its place.
LONG ReplaceFile(const std::string& name, const std::string& text) {
    static std::atomic<unsigned> counter{0};
    std::string file = TargetOf(name);
    std::string temp = file + ".tmp." + std::to_string(getpid()) + "." + std::to_string(counter.fetch_add(1));
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return errno == EACCES || errno == EROFS ? ERROR_ACCESS_DENIED : ERROR_CANTWRITE;
    struct stat st;
    bool ok = WriteAll(fd, text);
    if (ok && stat(file.c_str(), &st) == 0) ok = fchmod(fd, st.st_mode & 07777) == 0;
    if (ok) ok = fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    if (ok) ok = rename(temp.c_str(), file.c_str()) == 0;
    if (!ok) {
        unlink(temp.c_str());
        return ERROR_CANTWRITE;
    }
    int dirFd = open(DirectoryOf(file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        fsync(dirFd);
        close(dirFd);
    }
    return ERROR_SUCCESS;
}

// The lock that serialises the writers of one registry file, in this and
// other processes: "<file>.lock", which lives only while a writer holds it.
// The holder removes it before it lets go; a writer that was waiting on the
// removed file finds that the path no longer names the file it locked, and
// starts again on the path's new file.
class WriterLock {
public:
    explicit WriterLock(const std::string& file) : path_(file + ".lock") {
        for (;;) {
            fd_ = open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
            if (fd_ < 0) return;
            int rc;
            while ((rc = flock(fd_, LOCK_EX)) != 0 && errno == EINTR) {
            }
            struct stat locked, named;
            if (rc == 0 && fstat(fd_, &locked) == 0 && stat(path_.c_str(), &named) == 0 &&
                locked.st_dev == named.st_dev && locked.st_ino == named.st_ino)
                return;  // held, and still the file of its name
            close(fd_);
            fd_ = -1;
            if (rc != 0) return;
        }
    }
    ~WriterLock() {
        if (fd_ < 0) return;
        unlink(path_.c_str());
        close(fd_);  // releases the lock
    }
    WriterLock(const WriterLock&) = delete;
    WriterLock& operator=(const WriterLock&) = delete;
    bool held() const { return fd_ >= 0; }

private:
    std::string path_;
    int fd_ = -1;
};

// A change: reads the file under the writers' lock, lets the caller change
// the tree (the view tells what the calls see), writes it back when the
// caller reports a change.
typedef std::function<LONG(RegTree& tree, const RegTree& view, bool* changed)> Change;

LONG Modify(const std::string& file, const Change& change) {
    if (file.empty() || !MayWrite(file)) return ERROR_ACCESS_DENIED;
    if (!MakeDirectories(DirectoryOf(TargetOf(file)))) return ERROR_ACCESS_DENIED;
    WriterLock lock(file);
    if (!lock.held()) return ERROR_ACCESS_DENIED;
    RegTree tree;
    LONG rc = ReadTree(file, &tree);
    if (rc != ERROR_SUCCESS) return rc;  // a file that cannot be read is never overwritten
    RegTree view = tree;
    ApplyEnvironment(&view);
    bool changed = false;
    rc = change(tree, view, &changed);
    if (rc != ERROR_SUCCESS || !changed) return rc;
    return ReplaceFile(file, reg_layer::FormatRegText(tree));
}

// ---------------------------------------------------------------- value data

// The bytes of a value as the calls give them: texts in the ANSI code page
// with their NUL.
std::string ApiBytes(const RegValue& value) {
    if (value.type == REG_SZ) return win_layer::Utf8ToAnsi(value.data) + '\0';
    if (value.type == REG_EXPAND_SZ || value.type == REG_MULTI_SZ) {
        std::u16string wide;
        for (size_t i = 0; i + 1 < value.data.size(); i += 2)
            wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(value.data[i]) |
                                                 (static_cast<unsigned char>(value.data[i + 1]) << 8)));
        std::string text = win_layer::WideToAnsi(wide.data(), wide.size());
        if (text.empty() || text.back() != '\0') text.push_back('\0');
        return text;
    }
    return value.data;
}

// The bytes of a value as they are kept, from the caller's data.
std::string StoredBytes(DWORD type, const BYTE* data, DWORD size) {
    const char* bytes = reinterpret_cast<const char*>(data);
    if (type != REG_SZ && type != REG_EXPAND_SZ && type != REG_MULTI_SZ) return std::string(bytes, size);
    size_t len = size;
    if (type != REG_MULTI_SZ) {
        len = 0;
        while (len < size && bytes[len] != '\0') ++len;
    }
    std::string utf8 = win_layer::AnsiToUtf8(bytes, len);
    if (type == REG_SZ) return utf8;
    // The wide texts are kept as UTF-16LE with their NUL, as hex(2) and hex(7) hold them.
    std::u16string wide = win_layer::Utf8ToWide(utf8);
    if (wide.empty() || wide.back() != u'\0') wide.push_back(u'\0');
    std::string out;
    for (char16_t c : wide) {
        out.push_back(static_cast<char>(c & 0xFF));
        out.push_back(static_cast<char>(c >> 8));
    }
    return out;
}

}  // namespace

// ---------------------------------------------------------------- the calls

namespace {

// Opening and creating start alike: the handle's key, the full path of the
// subkey, and the registry as it is now, in which the handle's key must
// still exist.
LONG ViewSubkey(HKEY hKey, LPCSTR lpSubKey, KeyHandle* base, std::string* full, RegTree* view) {
    if (!Resolve(hKey, base)) return ERROR_INVALID_HANDLE;
    LONG rc = JoinPath(base->path, lpSubKey, full);
    if (rc != ERROR_SUCCESS) return rc;
    rc = LoadView(base->file, view);
    if (rc != ERROR_SUCCESS) return rc;
    return view->Exists(base->path) ? ERROR_SUCCESS : ERROR_KEY_DELETED;
}

}  // namespace

LONG RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult) {
    if (phkResult == nullptr) return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    KeyHandle base;
    std::string full;
    RegTree view;
    LONG rc = ViewSubkey(hKey, lpSubKey, &base, &full, &view);
    if (rc != ERROR_SUCCESS) return rc;
    if (!view.Exists(full)) return ERROR_FILE_NOT_FOUND;
    if ((samDesired & kWriteRights) != 0 && !MayWrite(base.file)) return ERROR_ACCESS_DENIED;
    *phkResult = NewHandle(base.file, StoredPath(view, full), samDesired);
    return ERROR_SUCCESS;
}

LONG RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, LPSTR, DWORD, REGSAM samDesired, const void*,
                     PHKEY phkResult, LPDWORD lpdwDisposition) {
    if (phkResult == nullptr) return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    KeyHandle base;
    std::string full;
    RegTree view;
    LONG rc = ViewSubkey(hKey, lpSubKey, &base, &full, &view);
    if (rc != ERROR_SUCCESS) return rc;

    DWORD disposition = REG_OPENED_EXISTING_KEY;
    std::string stored = StoredPath(view, full);
    if (!view.Exists(full)) {
        if ((base.access & KEY_CREATE_SUB_KEY) == 0) return ERROR_ACCESS_DENIED;
        rc = Modify(base.file, [&](RegTree& tree, const RegTree& now, bool* changed) -> LONG {
            if (!now.Exists(base.path)) return ERROR_KEY_DELETED;
            bool created = false;
            stored = tree.Ensure(full, &created).path;
            if (created) disposition = REG_CREATED_NEW_KEY;
            *changed = created;
            return ERROR_SUCCESS;
        });
        if (rc != ERROR_SUCCESS) return rc;
    } else if ((samDesired & kWriteRights) != 0 && !MayWrite(base.file)) {
        return ERROR_ACCESS_DENIED;
    }
    if (lpdwDisposition != nullptr) *lpdwDisposition = disposition;
    *phkResult = NewHandle(base.file, stored, samDesired);
    return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY hKey) {
    if (PredefinedRoot(hKey) != nullptr) return ERROR_SUCCESS;
    auto* handle = reinterpret_cast<KeyHandle*>(hKey);
    {
        std::lock_guard<std::mutex> lock(g_handleMutex);
        if (g_liveHandles == nullptr || g_liveHandles->erase(handle) == 0) return ERROR_INVALID_HANDLE;
        if (g_liveHandles->empty()) {
            delete g_liveHandles;
            g_liveHandles = nullptr;
        }
    }
    delete handle;
    return ERROR_SUCCESS;
}

LONG RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                      LPDWORD lpcbData) {
    if (lpReserved != nullptr || (lpData != nullptr && lpcbData == nullptr)) return ERROR_INVALID_PARAMETER;
    KeyHandle handle;
    if (!Resolve(hKey, &handle)) return ERROR_INVALID_HANDLE;
    if ((handle.access & KEY_QUERY_VALUE) == 0) return ERROR_ACCESS_DENIED;
    std::string name;
    ValueName(lpValueName, &name);
    RegTree view;
    LONG rc = LoadView(handle.file, &view);
    if (rc != ERROR_SUCCESS) return rc;
    if (!view.Exists(handle.path)) return ERROR_KEY_DELETED;
    const RegKey* key = view.Find(handle.path);
    const RegValue* value = key != nullptr ? key->Find(name) : nullptr;
    if (value == nullptr) return ERROR_FILE_NOT_FOUND;

    std::string bytes = ApiBytes(*value);
    if (lpType != nullptr) *lpType = value->type;
    if (lpcbData == nullptr) return ERROR_SUCCESS;
    DWORD needed = static_cast<DWORD>(bytes.size());
    if (lpData != nullptr && *lpcbData < needed) {
        *lpcbData = needed;
        return ERROR_MORE_DATA;
    }
    if (lpData != nullptr && needed > 0) std::memcpy(lpData, bytes.data(), needed);
    *lpcbData = needed;
    return ERROR_SUCCESS;
}

LONG RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData) {
    KeyHandle handle;
    if (!Resolve(hKey, &handle)) return ERROR_INVALID_HANDLE;
    if ((handle.access & KEY_SET_VALUE) == 0) return ERROR_ACCESS_DENIED;
    if (lpData == nullptr && cbData != 0) return ERROR_INVALID_PARAMETER;
    if (dwType == REG_DWORD && cbData != 4) return ERROR_INVALID_PARAMETER;
    RegValue value;
    if (!ValueName(lpValueName, &value.name)) return ERROR_INVALID_PARAMETER;
    value.type = dwType;
    value.data = StoredBytes(dwType, lpData, cbData);
    return Modify(handle.file, [&](RegTree& tree, const RegTree& view, bool* changed) -> LONG {
        if (!view.Exists(handle.path)) return ERROR_KEY_DELETED;
        tree.Ensure(handle.path).Set(value);
        *changed = true;
        return ERROR_SUCCESS;
    });
}

LONG RegDeleteValueA(HKEY hKey, LPCSTR lpValueName) {
    KeyHandle handle;
    if (!Resolve(hKey, &handle)) return ERROR_INVALID_HANDLE;
    if ((handle.access & KEY_SET_VALUE) == 0) return ERROR_ACCESS_DENIED;
    std::string name;
    ValueName(lpValueName, &name);
    return Modify(handle.file, [&](RegTree& tree, const RegTree& view, bool* changed) -> LONG {
        if (!view.Exists(handle.path)) return ERROR_KEY_DELETED;
        RegKey* key = tree.Find(handle.path);
        if (key == nullptr || !key->Remove(name)) return ERROR_FILE_NOT_FOUND;
        *changed = true;
        return ERROR_SUCCESS;
    });
}

LONG RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey) {
    if (lpSubKey == nullptr) return ERROR_INVALID_PARAMETER;
    KeyHandle base;
    if (!Resolve(hKey, &base)) return ERROR_INVALID_HANDLE;
    std::string full;
    LONG rc = JoinPath(base.path, lpSubKey, &full);
    if (rc != ERROR_SUCCESS) return rc;
    if (!HasSeparator(full)) return ERROR_ACCESS_DENIED;  // a predefined key stays
    return Modify(base.file, [&](RegTree& tree, const RegTree& view, bool* changed) -> LONG {
        if (!view.Exists(full)) return ERROR_FILE_NOT_FOUND;
        if (view.HasSubkeys(full) || tree.Find(full) == nullptr) return ERROR_ACCESS_DENIED;
        tree.EraseTree(full, true);
        *changed = true;
        return ERROR_SUCCESS;
    });
}

LONG RegDeleteTreeA(HKEY hKey, LPCSTR lpSubKey) {
    KeyHandle base;
    if (!Resolve(hKey, &base)) return ERROR_INVALID_HANDLE;
    if (lpSubKey == nullptr && (base.access & KEY_SET_VALUE) == 0) return ERROR_ACCESS_DENIED;
    std::string full;
    LONG rc = JoinPath(base.path, lpSubKey, &full);
    if (rc != ERROR_SUCCESS) return rc;
    bool withKey = lpSubKey != nullptr && HasSeparator(full);
    return Modify(base.file, [&](RegTree& tree, const RegTree& view, bool* changed) -> LONG {
        if (!view.Exists(full)) return lpSubKey == nullptr ? ERROR_KEY_DELETED : ERROR_FILE_NOT_FOUND;
        tree.EraseTree(full, withKey);
        *changed = true;
        return ERROR_SUCCESS;
    });
}

DWORD RegGetRegistryFileA(LPSTR lpBuffer, DWORD nSize) {
    std::string file = RegistryFile();
    if (lpBuffer != nullptr && file.size() < nSize) std::memcpy(lpBuffer, file.c_str(), file.size() + 1);
    return static_cast<DWORD>(file.size());
}
