// The registry layer: the .reg file it reads and writes, Windows' rules for
// the calls (buffer sizes, access rights, handles, deleted keys), where the
// file lives, and the Internet settings that the environment stands for.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>

#include "platform/registry/registry.h"
#include "tests/support/tempdir.h"

namespace {

const char kHeader[] = "Windows Registry Editor Version 5.00\r\n";
const char kSettings[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

void ClearProxyEnvironment() {
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY"}) unsetenv(name);
}

class Registry : public ::testing::Test {
protected:
    void SetUp() override {
        file = dir / "registry.reg";
        setenv("VEMOMPI_REGISTRY", file.c_str(), 1);
        ClearProxyEnvironment();
        unsetenv("LC_ALL");
        unsetenv("LC_MESSAGES");
        setenv("LANG", "en_US.UTF-8", 1);
    }
    void TearDown() override {
        unsetenv("VEMOMPI_REGISTRY");
        setenv("LANG", "en_US.UTF-8", 1);
    }
    void WriteText(const std::string& text) {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << text;
    }
    std::string ReadText() {
        std::ifstream in(file, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    HKEY Open(const char* path, REGSAM sam = KEY_READ) {
        HKEY key = nullptr;
        EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, sam, &key), ERROR_SUCCESS) << path;
        return key;
    }
    HKEY Create(const char* path) {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS)
            << path;
        return key;
    }
    static std::string Text(HKEY key, const char* name, DWORD* type = nullptr) {
        char buf[4096];
        DWORD size = sizeof(buf);
        LONG rc = RegQueryValueExA(key, name, nullptr, type, reinterpret_cast<LPBYTE>(buf), &size);
        if (rc != ERROR_SUCCESS) return "<error " + std::to_string(rc) + ">";
        return std::string(buf, size);
    }
    static DWORD Dword(HKEY key, const char* name) {
        DWORD value = 0xDEADBEEF, size = sizeof(value), type = 0;
        EXPECT_EQ(RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size), ERROR_SUCCESS);
        EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
        EXPECT_EQ(size, 4u);
        return value;
    }
    static LONG SetText(HKEY key, const char* name, const std::string& text, DWORD type = REG_SZ) {
        return RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                              static_cast<DWORD>(text.size() + 1));
    }
    static LONG SetDword(HKEY key, const char* name, DWORD value) {
        return RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
    }

    TempDir dir;
    std::string file;
};

}  // namespace

// ---------------------------------------------------------------- reading files

TEST_F(Registry, ReadsWhatTheRegistryEditorWrites) {
    WriteText(std::string(kHeader) +
              "\r\n"
              "; a comment\n"
              "[HKEY_CURRENT_USER\\Software\\Vendor\\App]\r\n"
              "@=\"default text\"\r\n"
              "\"Path\"=\"C:\\\\Program Files\\\\App\\\\\"\r\n"
              "\"Quote\"=\"say \\\"hi\\\"\"\r\n"
              "\"Count\"=dword:0000002a\r\n"
              "\"Blob\"=hex:01,02,03,\\\r\n"
              "  04,ff\r\n"
              "\"Expand\"=hex(2):25,00,41,00,25,00,00,00\r\n"
              "\"Empty\"=\"\"\r\n"
              "\n"
              "[hkey_current_user\\software\\vendor\\app\\Sub]\n"
              "\"x\" = \"y\"\n");

    HKEY app = Open("Software\\VENDOR\\app");
    DWORD type = 0;
    EXPECT_EQ(Text(app, nullptr, &type), std::string("default text\0", 13));
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(Text(app, ""), std::string("default text\0", 13));
    EXPECT_EQ(Text(app, "path"), std::string("C:\\Program Files\\App\\\0", 22));
    EXPECT_EQ(Text(app, "Quote"), std::string("say \"hi\"\0", 9));
    EXPECT_EQ(Dword(app, "Count"), 42u);
    EXPECT_EQ(Text(app, "Blob", &type), std::string("\x01\x02\x03\x04\xff", 5));
    EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
    EXPECT_EQ(Text(app, "Expand", &type), std::string("%A%\0", 4));
    EXPECT_EQ(type, static_cast<DWORD>(REG_EXPAND_SZ));
    EXPECT_EQ(Text(app, "Empty"), std::string("\0", 1));
    EXPECT_EQ(Text(app, "Missing"), "<error 2>");
    HKEY sub = Open("Software\\Vendor\\App\\sub");
    EXPECT_EQ(Text(sub, "X"), std::string("y\0", 2));
    RegCloseKey(sub);
    RegCloseKey(app);

    HKEY none = reinterpret_cast<HKEY>(1);
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Vendor\\Other", 0, KEY_READ, &none), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Vendor\\App", 0, KEY_READ, &none), ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, ReadsUtf16AndOlderAnsiFiles) {
    std::string text = std::string(kHeader) + "\r\n[HKEY_CURRENT_USER\\Software\\U]\r\n\"Name\"=\"Caf\xC3\xA9\"\r\n";
    std::string utf16 = "\xFF\xFE";
    for (unsigned char c : std::string(kHeader) + "\r\n[HKEY_CURRENT_USER\\Software\\U]\r\n\"Name\"=\"Caf") {
        utf16.push_back(static_cast<char>(c));
        utf16.push_back('\0');
    }
    utf16 += std::string("\xE9\0\"\0\r\0\n\0", 8);
    WriteText(utf16);
    HKEY key = Open("Software\\U");
    EXPECT_EQ(Text(key, "Name"), std::string("Caf\xE9\0", 5)) << "code page 1252";
    RegCloseKey(key);

    WriteText("REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\U]\r\n\"Name\"=\"Caf\xE9\"\r\n");
    key = Open("Software\\U");
    EXPECT_EQ(Text(key, "Name"), std::string("Caf\xE9\0", 5));
    RegCloseKey(key);
}

TEST_F(Registry, DeletionLinesRemoveWhatCameBefore) {
    WriteText(std::string(kHeader) +
              "[HKEY_CURRENT_USER\\Software\\A]\n\"keep\"=\"1\"\n\"drop\"=\"2\"\n"
              "[HKEY_CURRENT_USER\\Software\\A\\B]\n\"v\"=\"3\"\n"
              "[-HKEY_CURRENT_USER\\Software\\A\\B]\n"
              "[HKEY_CURRENT_USER\\Software\\A]\n\"drop\"=-\n");
    HKEY a = Open("Software\\A");
    EXPECT_EQ(Text(a, "keep"), std::string("1\0", 2));
    EXPECT_EQ(Text(a, "drop"), "<error 2>");
    RegCloseKey(a);
    HKEY b = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\A\\B", 0, KEY_READ, &b), ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, DamagedFileIsReportedAndNeverOverwritten) {
    const char* damaged[] = {
        "not a registry file\n",
        "Windows Registry Editor Version 5.00\n\"orphan\"=\"value before any key\"\n",
        "Windows Registry Editor Version 5.00\n[HKEY_NOWHERE\\X]\n",
        "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\X]\n\"open=\"text\n",
        "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\X]\n\"d\"=dword:123456789\n",
        "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\X]\n\"h\"=hex:1,zz\n",
        "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\X]\n\"s\"=hex(1):41\n",
    };
    for (const char* text : damaged) {
        SCOPED_TRACE(text);
        WriteText(text);
        HKEY key = nullptr;
        EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "X", 0, KEY_READ, &key), ERROR_REGISTRY_CORRUPT);
        EXPECT_EQ(SetDword(HKEY_CURRENT_USER, "v", 1), ERROR_REGISTRY_CORRUPT);
        EXPECT_EQ(ReadText(), text);
    }
    WriteText("");
    EXPECT_EQ(SetDword(HKEY_CURRENT_USER, "v", 1), ERROR_SUCCESS) << "an empty file is an empty registry";
}

// ---------------------------------------------------------------- the calls

TEST_F(Registry, QueryFollowsWindowsBufferRules) {
    HKEY key = Create("Software\\Sizes");
    ASSERT_EQ(SetText(key, "Name", "hello"), ERROR_SUCCESS);

    DWORD type = 0, size = 0;
    EXPECT_EQ(RegQueryValueExA(key, "Name", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 6u) << "the NUL counts";
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));

    char buf[8];
    std::memset(buf, 'z', sizeof(buf));
    size = 5;
    EXPECT_EQ(RegQueryValueExA(key, "Name", nullptr, nullptr, reinterpret_cast<LPBYTE>(buf), &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(std::string(buf, 8), "zzzzzzzz") << "a buffer too small is left alone";
    size = 6;
    EXPECT_EQ(RegQueryValueExA(key, "Name", nullptr, nullptr, reinterpret_cast<LPBYTE>(buf), &size), ERROR_SUCCESS);
    EXPECT_STREQ(buf, "hello");

    EXPECT_EQ(RegQueryValueExA(key, "Name", nullptr, nullptr, reinterpret_cast<LPBYTE>(buf), nullptr),
              ERROR_INVALID_PARAMETER);
    DWORD reserved = 0;
    EXPECT_EQ(RegQueryValueExA(key, "Name", &reserved, nullptr, nullptr, nullptr), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegQueryValueExA(key, "Name", nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS) << "existence only";

    DWORD small = 0;
    size = 3;
    ASSERT_EQ(SetDword(key, "Flag", 7), ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueExA(key, "Flag", nullptr, nullptr, reinterpret_cast<LPBYTE>(&small), &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(RegSetValueExA(key, "Flag", 0, REG_DWORD, reinterpret_cast<const BYTE*>("ab"), 2), ERROR_INVALID_PARAMETER);
    RegCloseKey(key);
}

TEST_F(Registry, WritesTheRegistryEditorsFormat) {
    HKEY key = Create("Software\\Vendor\\App");
    ASSERT_NE(key, nullptr);
    ASSERT_EQ(SetText(key, "Path", "C:\\dir\\\"q\""), ERROR_SUCCESS);
    ASSERT_EQ(SetDword(key, "Count", 0x2A), ERROR_SUCCESS);
    ASSERT_EQ(SetText(key, nullptr, "main"), ERROR_SUCCESS);
    std::string blob(30, '\x11');
    ASSERT_EQ(RegSetValueExA(key, "Blob", 0, REG_BINARY, reinterpret_cast<const BYTE*>(blob.data()), 30), ERROR_SUCCESS);
    ASSERT_EQ(SetText(key, "Lines", "a\r\nb"), ERROR_SUCCESS);
    RegCloseKey(key);

    std::string expected = std::string(kHeader) +
                           "\r\n[HKEY_CURRENT_USER\\Software]\r\n"
                           "\r\n[HKEY_CURRENT_USER\\Software\\Vendor]\r\n"
                           "\r\n[HKEY_CURRENT_USER\\Software\\Vendor\\App]\r\n"
                           "@=\"main\"\r\n"
                           "\"Path\"=\"C:\\\\dir\\\\\\\"q\\\"\"\r\n"
                           "\"Count\"=dword:0000002a\r\n"
                           "\"Blob\"=hex:11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,\\\r\n"
                           "  11,11,11,11,11,11,11,11\r\n"
                           "\"Lines\"=hex(1):61,00,0d,00,0a,00,62,00,00,00\r\n"
                           "\r\n";
    EXPECT_EQ(ReadText(), expected);

    key = Open("Software\\Vendor\\App");
    EXPECT_EQ(Text(key, "Path"), std::string("C:\\dir\\\"q\"\0", 11));
    EXPECT_EQ(Text(key, "Lines"), std::string("a\r\nb\0", 5)) << "a line break survives";
    EXPECT_EQ(Text(key, "Blob"), blob);
    RegCloseKey(key);
}

TEST_F(Registry, TextsCrossInTheAnsiCodePageAndAreKeptAsUtf8) {
    setenv("LANG", "ko_KR.UTF-8", 1);
    HKEY key = Create("Software\\\xC7\xD1");  // a Korean key name in code page 949
    ASSERT_EQ(SetText(key, "Name", "\xB1\xBC\xB8\xB2"), ERROR_SUCCESS);
    EXPECT_EQ(Text(key, "Name"), std::string("\xB1\xBC\xB8\xB2\0", 5));
    RegCloseKey(key);
    EXPECT_NE(ReadText().find("[HKEY_CURRENT_USER\\Software\\\xED\x95\x9C]"), std::string::npos);
    EXPECT_NE(ReadText().find("\"Name\"=\"\xEA\xB5\xB4\xEB\xA6\xBC\""), std::string::npos);
}

TEST_F(Registry, CreateOpenAndDeleteKeysAndValues) {
    HKEY parent = nullptr;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\T\\Deep\\Er", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &parent, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
    RegCloseKey(parent);
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "software\\t\\deep\\er\\", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &parent, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
    RegCloseKey(parent);

    HKEY t = Open("Software\\T", KEY_ALL_ACCESS);
    HKEY child = nullptr;
    ASSERT_EQ(RegCreateKeyExA(t, "Child", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child, nullptr), ERROR_SUCCESS);
    ASSERT_EQ(SetText(child, "v", "1"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueA(child, "v"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueA(child, "v"), ERROR_FILE_NOT_FOUND);

    EXPECT_EQ(RegDeleteKeyA(t, "Deep"), ERROR_ACCESS_DENIED) << "it has a subkey";
    EXPECT_EQ(RegDeleteKeyA(t, "Deep\\Er"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyA(t, "Deep\\Er"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, ""), ERROR_ACCESS_DENIED) << "a predefined key stays";

    // A handle whose key is deleted underneath it.
    EXPECT_EQ(RegDeleteTreeA(t, "Child"), ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueExA(child, "v", nullptr, nullptr, nullptr, nullptr), ERROR_KEY_DELETED);
    EXPECT_EQ(SetText(child, "v", "2"), ERROR_KEY_DELETED);
    RegCloseKey(child);

    ASSERT_EQ(SetText(t, "own", "x"), ERROR_SUCCESS);
    HKEY d = Create("Software\\T\\Deep\\More");
    RegCloseKey(d);
    EXPECT_EQ(RegDeleteTreeA(t, nullptr), ERROR_SUCCESS) << "empties the key itself";
    EXPECT_EQ(Text(t, "own"), "<error 2>");
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\T\\Deep", 0, KEY_READ, &d), ERROR_FILE_NOT_FOUND);
    RegCloseKey(t);
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\T", 0, KEY_READ, &t), ERROR_SUCCESS);
    RegCloseKey(t);
    EXPECT_EQ(RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\T"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\T"), ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, AccessRightsOfHandles) {
    HKEY key = Create("Software\\R");
    ASSERT_EQ(SetText(key, "v", "1"), ERROR_SUCCESS);
    RegCloseKey(key);

    HKEY reader = Open("Software\\R", KEY_READ);
    EXPECT_EQ(SetText(reader, "v", "2"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteValueA(reader, "v"), ERROR_ACCESS_DENIED);
    HKEY sub = nullptr;
    EXPECT_EQ(RegCreateKeyExA(reader, "Sub", 0, nullptr, 0, KEY_READ, nullptr, &sub, nullptr), ERROR_ACCESS_DENIED);
    RegCloseKey(reader);

    HKEY writer = Open("Software\\R", KEY_SET_VALUE);
    char buf[8];
    DWORD size = sizeof(buf);
    EXPECT_EQ(RegQueryValueExA(writer, "v", nullptr, nullptr, reinterpret_cast<LPBYTE>(buf), &size), ERROR_ACCESS_DENIED);
    RegCloseKey(writer);
}

TEST_F(Registry, ReadOnlyFileRefusesWriteAccess) {
    HKEY key = Create(kSettings);
    ASSERT_EQ(SetDword(key, "ProxyEnable", 0), ERROR_SUCCESS);
    RegCloseKey(key);
    std::string before = ReadText();
    ASSERT_EQ(chmod(file.c_str(), 0444), 0);

    HKEY all = reinterpret_cast<HKEY>(1);
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kSettings, 0, KEY_ALL_ACCESS, &all), ERROR_ACCESS_DENIED);
    EXPECT_EQ(all, nullptr);
    HKEY created = nullptr;
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &created, nullptr),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(SetDword(HKEY_CURRENT_USER, "v", 1), ERROR_ACCESS_DENIED);

    HKEY read = Open(kSettings, KEY_READ);
    EXPECT_EQ(Dword(read, "ProxyEnable"), 0u);
    RegCloseKey(read);
    EXPECT_EQ(ReadText(), before);
}

TEST_F(Registry, HandlesAndPaths) {
    EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
    HKEY key = Create("Software\\H");
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegQueryValueExA(key, "x", nullptr, nullptr, nullptr, nullptr), ERROR_INVALID_HANDLE);

    HKEY out = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "\\Software\\H", 0, KEY_READ, &out), ERROR_BAD_PATHNAME);
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\\\H", 0, KEY_READ, &out), ERROR_BAD_PATHNAME);
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\H", 0, KEY_READ, nullptr), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(SetText(HKEY_CURRENT_USER, "bad\nname", "x"), ERROR_INVALID_PARAMETER);

    // A handle opened with no subkey names the same key.
    HKEY h = Open("Software\\H", KEY_ALL_ACCESS);
    HKEY again = nullptr;
    ASSERT_EQ(RegOpenKeyExA(h, nullptr, 0, KEY_READ, &again), ERROR_SUCCESS);
    ASSERT_EQ(SetText(h, "v", "same"), ERROR_SUCCESS);
    EXPECT_EQ(Text(again, "v"), std::string("same\0", 5));
    RegCloseKey(again);
    RegCloseKey(h);
}

// ---------------------------------------------------------------- where the file is

TEST_F(Registry, DefaultFileUnderTheUsersConfigurationDirectory) {
    unsetenv("VEMOMPI_REGISTRY");
    const char* oldHome = std::getenv("HOME");
    std::string home = oldHome != nullptr ? oldHome : "";
    const char* oldXdg = std::getenv("XDG_CONFIG_HOME");
    std::string xdg = oldXdg != nullptr ? oldXdg : "";

    setenv("XDG_CONFIG_HOME", (dir / "xdg").c_str(), 1);
    EXPECT_EQ(SetDword(HKEY_CURRENT_USER, "v", 1), ERROR_SUCCESS);
    struct stat st;
    EXPECT_EQ(stat((dir / "xdg/vemompi/registry.reg").c_str(), &st), 0);

    unsetenv("XDG_CONFIG_HOME");
    setenv("HOME", (dir / "home").c_str(), 1);
    EXPECT_EQ(SetDword(HKEY_CURRENT_USER, "v", 2), ERROR_SUCCESS);
    EXPECT_EQ(stat((dir / "home/.config/vemompi/registry.reg").c_str(), &st), 0);

    if (oldHome != nullptr) setenv("HOME", home.c_str(), 1);
    if (oldXdg != nullptr) setenv("XDG_CONFIG_HOME", xdg.c_str(), 1);
}

// ---------------------------------------------------------------- Internet settings

TEST_F(Registry, InternetSettingsFollowTheEnvironmentUnlessTheFileSpeaks) {
    HKEY key = Open(kSettings, KEY_ALL_ACCESS);  // no file at all: the key still exists
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(Dword(key, "ProxyEnable"), 0u);
    EXPECT_EQ(Text(key, "ProxyServer"), "<error 2>");

    setenv("http_proxy", "http://user:secret@proxy.example:3128/", 1);
    setenv("HTTPS_PROXY", "secure.example:8443", 1);
    EXPECT_EQ(Dword(key, "ProxyEnable"), 1u);
    EXPECT_EQ(Text(key, "ProxyServer"), std::string("http=proxy.example:3128;https=secure.example:8443\0", 50));
    EXPECT_EQ(Text(key, "AutoConfigURL"), "<error 2>");

    // Once the file gives a proxy value, the environment says nothing.
    ASSERT_EQ(SetDword(key, "ProxyEnable", 0), ERROR_SUCCESS);
    EXPECT_EQ(Dword(key, "ProxyEnable"), 0u);
    EXPECT_EQ(Text(key, "ProxyServer"), "<error 2>");
    EXPECT_EQ(ReadText().find("ProxyServer"), std::string::npos) << "the environment is never written";
    RegCloseKey(key);
    ClearProxyEnvironment();
}
