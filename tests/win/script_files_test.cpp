// Saving and loading script files on Windows: round trips through UTF-8 paths, a save that replaces
// the whole of an old file, failed saves that leave the old file byte-identical with no temporary
// file behind, and French reasons for failed loads.
#include "scripts/file_io.h"
#include "scripts/script_file.h"
#include "scripts/system_error_text.h"
#include "tests/support/script_error_message.h"

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <set>

namespace mirvane {
namespace {

namespace fs = std::filesystem;
using test::message_of;

std::string utf8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

fs::path native(const std::string& utf8_path) {
    return fs::path(std::u8string(utf8_path.begin(), utf8_path.end()));
}

// A new folder under the user's temporary folder, with a name beyond ASCII, removed with its
// content when the object goes. Paths are UTF-8, as the program passes them.
class TempFolder {
public:
    TempFolder() {
        wchar_t base[MAX_PATH + 1];
        const DWORD length = GetTempPathW(MAX_PATH + 1, base);
        EXPECT_GT(length, 0u);
        std::random_device seed;
        path_ = fs::path(std::wstring(base, length)) / (L"mirvane scripts \u00e9 " + std::to_wstring(seed()));
        fs::create_directories(path_);
    }
    ~TempFolder() { remove_tree(L"\\\\?\\" + path_.wstring()); }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string path() const { return utf8(path_); }
    // A path in the folder, with "\" as Windows writes it.
    std::string file(const std::string& name) const { return path() + "\\" + name; }

private:
    // Removes a folder and all it holds, read-only files and paths beyond MAX_PATH too (`folder`
    // in the long form).
    static void remove_tree(const std::wstring& folder) {
        WIN32_FIND_DATAW entry;
        HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &entry);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring name = entry.cFileName;
                if (name == L"." || name == L"..")
                    continue;
                const std::wstring path = folder + L"\\" + name;
                SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
                    remove_tree(path);
                else
                    DeleteFileW(path.c_str());
            } while (FindNextFileW(search, &entry));
            FindClose(search);
        }
        RemoveDirectoryW(folder.c_str());
    }

    fs::path path_;
};

std::string read_file(const std::string& path) {
    std::ifstream in(native(path), std::ios::binary);
    EXPECT_TRUE(in.good()) << path;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const std::string& path, const std::string& text) {
    std::ofstream out(native(path), std::ios::binary);
    out << text;
    ASSERT_TRUE(out.good()) << path;
}

std::set<std::string> names_in(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(native(folder)))
        names.insert(utf8(entry.path().filename()));
    return names;
}

ActionList some_records(int count) {
    ActionList list;
    for (int i = 0; i < count; ++i)
        list.push_back(Action::mouse_move(0.015625 * i, i, -i));
    list.push_back(Action::key(true, 0.25, Key::of_char(U'\u00e9')));
    list.push_back(Action::key(false, 1e-05, Key::of(SpecialKey::Enter)));
    return list;
}

// Longer than anything saved over it, so that a leftover tail would show.
const std::string OLD_TEXT =
    "[\r\n    {\r\n        \"delay\": 1.0,\r\n        \"note\": \"" + std::string(5000, 'o') + "\"\r\n    }\r\n]";

TEST(WinScriptFile, SavedScriptLoadsBackAndSavesIdentically) {
    TempFolder folder;
    const ActionList records = some_records(50);
    const std::string path = folder.file("macro \u00e9t\u00e9.json");
    save_script_file(path, records);
    // The UTF-8 name reaches the disk as the same characters.
    EXPECT_NE(GetFileAttributesW((native(folder.path()) / L"macro \u00e9t\u00e9.json").c_str()),
              INVALID_FILE_ATTRIBUTES);
    const std::string text = read_file(path);
    EXPECT_EQ(text, write_script(records));
    EXPECT_EQ(text.substr(0, 3), "[\r\n");

    const ActionList loaded = load_script_file(path);
    ASSERT_EQ(loaded.size(), records.size());
    for (std::size_t i = 0; i < records.size(); ++i)
        EXPECT_EQ(loaded[i].to_object(), records[i].to_object());
    // "/" serves as a separator too.
    save_script_file(folder.path() + "/again.json", loaded);
    EXPECT_EQ(read_file(folder.file("again.json")), text);
    EXPECT_EQ(names_in(folder.path()), (std::set<std::string>{"macro \u00e9t\u00e9.json", "again.json"}));
}

TEST(WinScriptFile, SaveReplacesAllOfTheOldContent) {
    TempFolder folder;
    const std::string path = folder.file("macro.json");
    write_file(path, OLD_TEXT);
    save_script_file(path, some_records(2));
    EXPECT_EQ(read_file(path), write_script(some_records(2)));
    EXPECT_EQ(names_in(folder.path()), std::set<std::string>{"macro.json"});
}

// A path beyond MAX_PATH characters, in folders that need the long form to be made at all.
TEST(WinScriptFile, LongPathsSaveAndLoad) {
    TempFolder folder;
    std::string path = folder.path();
    while (path.size() < MAX_PATH + 40) {
        path += "\\" + std::string(40, 'd');
        const std::wstring long_form = L"\\\\?\\" + native(path).wstring();
        ASSERT_TRUE(CreateDirectoryW(long_form.c_str(), nullptr)) << GetLastError();
    }
    path += "\\macro.json";
    save_script_file(path, some_records(3));
    EXPECT_EQ(write_script(load_script_file(path)), write_script(some_records(3)));
}

TEST(WinScriptFile, SaveKeepsTheTargetsAttributesAndAccessList) {
    TempFolder folder;
    const std::string path = folder.file("macro.json");
    write_file(path, OLD_TEXT);
    const std::wstring name = native(path).wstring();
    ASSERT_TRUE(SetFileAttributesW(name.c_str(), FILE_ATTRIBUTE_HIDDEN));
    // An access list of the file's own, not inherited from the folder: everyone may do anything.
    PSECURITY_DESCRIPTOR wanted = nullptr;
    ASSERT_TRUE(
        ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;FA;;;WD)", SDDL_REVISION_1, &wanted, nullptr));
    BOOL present = FALSE, defaulted = FALSE;
    PACL wanted_list = nullptr;
    ASSERT_TRUE(GetSecurityDescriptorDacl(wanted, &present, &wanted_list, &defaulted));
    ASSERT_EQ(SetNamedSecurityInfoW(const_cast<wchar_t*>(name.c_str()), SE_FILE_OBJECT,
                                    DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                    wanted_list, nullptr),
              static_cast<DWORD>(ERROR_SUCCESS));
    LocalFree(wanted);
    auto access_list_of = [&] {
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        EXPECT_EQ(GetNamedSecurityInfoW(name.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                        nullptr, nullptr, &descriptor),
                  static_cast<DWORD>(ERROR_SUCCESS));
        wchar_t* text = nullptr;
        EXPECT_TRUE(ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1,
                                                                         DACL_SECURITY_INFORMATION, &text, nullptr));
        std::wstring result = text != nullptr ? text : L"";
        LocalFree(text);
        LocalFree(descriptor);
        return result;
    };
    const std::wstring before = access_list_of();

    save_script_file(path, some_records(2));
    EXPECT_EQ(read_file(path), write_script(some_records(2)));
    EXPECT_NE(GetFileAttributesW(name.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
    EXPECT_EQ(access_list_of(), before);
    EXPECT_EQ(names_in(folder.path()), std::set<std::string>{"macro.json"});
}

struct SaveFault {
    const char* what;
    // Prepares the folder and returns the path to save to; `old_file` must stay as it was.
    std::function<std::string(const TempFolder&, std::string& old_file)> prepare;
    const char* reason;
};

TEST(WinScriptFile, FailedSaveLeavesTheOldFileAsItWas) {
    HANDLE holder = INVALID_HANDLE_VALUE;
    const SaveFault faults[] = {
        {"missing folder",
         [](const TempFolder& f, std::string& old_file) {
             old_file = f.file("macro.json");
             write_file(old_file, OLD_TEXT);
             return f.file("missing\\macro.json");
         },
         "impossible de créer un fichier dans le dossier "},
        {"path that is a folder",
         [](const TempFolder& f, std::string& old_file) {
             old_file = f.file("folder\\inside.json");
             fs::create_directory(native(f.file("folder")));
             write_file(old_file, OLD_TEXT);
             return f.file("folder");
         },
         " est un dossier"},
        {"read-only target",
         [](const TempFolder& f, std::string& old_file) {
             old_file = f.file("macro.json");
             write_file(old_file, OLD_TEXT);
             EXPECT_TRUE(SetFileAttributesW(native(old_file).c_str(), FILE_ATTRIBUTE_READONLY));
             return old_file;
         },
         "macro.json : fichier en lecture seule"},
        {"target that another program holds open",
         [&holder](const TempFolder& f, std::string& old_file) {
             old_file = f.file("macro.json");
             write_file(old_file, OLD_TEXT);
             holder = CreateFileW(native(old_file).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
             EXPECT_NE(holder, INVALID_HANDLE_VALUE);
             return old_file;
         },
         "macro.json : le fichier est utilisé par un autre programme"},
    };
    for (const SaveFault& fault : faults) {
        SCOPED_TRACE(fault.what);
        TempFolder folder;
        std::string old_file;
        const std::string path = fault.prepare(folder, old_file);
        const std::string parent = utf8(native(old_file).parent_path());
        const auto names_before = names_in(parent);
        const std::string message = message_of([&] { save_script_file(path, some_records(10)); });
        EXPECT_NE(message.find(fault.reason), std::string::npos) << message;
        EXPECT_EQ(read_file(old_file), OLD_TEXT);
        EXPECT_EQ(names_in(parent), names_before);
        if (holder != INVALID_HANDLE_VALUE)
            CloseHandle(holder);
        holder = INVALID_HANDLE_VALUE;
    }
}

// Failures after the new file is written: the rename refused at the last step, and a writer
// dropped before its commit (as when writing fails half-way).
TEST(WinScriptFile, SaveThatFailsAfterWritingLeavesTheOldFileAsItWas) {
    TempFolder folder;
    const std::string path = folder.file("macro.json");
    write_file(path, OLD_TEXT);
    {
        SafeFileWriter writer(path);
        writer.write(write_script(some_records(100)));
        EXPECT_EQ(names_in(folder.path()).size(), 2u);
        // Another program opens the file without letting it be replaced.
        HANDLE holder = CreateFileW(native(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(holder, INVALID_HANDLE_VALUE);
        const std::string message = message_of([&] { writer.commit(); });
        CloseHandle(holder);
        EXPECT_NE(message.find("impossible de remplacer " + path + " : "), std::string::npos) << message;
    }
    EXPECT_EQ(read_file(path), OLD_TEXT);
    EXPECT_EQ(names_in(folder.path()), std::set<std::string>{"macro.json"});

    {
        SafeFileWriter writer(path);
        writer.write("[\r\n");
    }
    EXPECT_EQ(read_file(path), OLD_TEXT);
    EXPECT_EQ(names_in(folder.path()), std::set<std::string>{"macro.json"});
}

TEST(WinScriptFile, LoadFailuresNameTheirReasonInFrench) {
    TempFolder folder;
    write_file(folder.file("broken.json"), "[\r\n    {\r\n");
    struct Case {
        std::string path;
        std::string reason;
    };
    const Case cases[] = {
        {folder.file("missing.json"), folder.file("missing.json") + " : fichier introuvable"},
        {folder.file("missing\\macro.json"), folder.file("missing\\macro.json") + " : chemin introuvable"},
        {folder.path(), folder.path() + " est un dossier"},
        {folder.file("broken.json"),
         "fin du texte inattendue (attendu : un nom de membre entre guillemets) (ligne 3, colonne 1)"},
    };
    for (const Case& c : cases) {
        const std::string message = message_of([&] { load_script_file(c.path); });
        EXPECT_NE(message.find(c.reason), std::string::npos) << message;
    }
}

// A long file reads as its whole text does; an empty one is an empty text.
TEST(WinScriptFile, LongAndEmptyFilesRead) {
    TempFolder folder;
    ActionList records;
    for (const Action& record : some_records(20000)) {
        if (records.size() == 9000)
            records.push_back(
                Action::from_object(Object{{"delay", 0.5}, {"type", "note"}, {"text", std::string(300'000, 'x')}}));
        records.push_back(record);
    }
    const std::string text = write_script(records);
    ASSERT_GT(text.size(), std::size_t{2} << 20);
    write_file(folder.file("long.json"), text);
    EXPECT_EQ(write_script(load_script_file(folder.file("long.json"))), text);

    // An error near the end is reported at its line, with the whole text in view.
    write_file(folder.file("long.json"), text.substr(0, text.size() - 1) + "x");
    const std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    const std::string message = message_of([&] { load_script_file(folder.file("long.json")); });
    EXPECT_NE(message.find("(ligne " + std::to_string(lines + 1) + ", colonne 1)"), std::string::npos) << message;

    write_file(folder.file("empty.json"), "");
    EXPECT_NE(message_of([&] { load_script_file(folder.file("empty.json")); }).find("le fichier est vide"),
              std::string::npos);
}

TEST(WinScriptFile, ErrorTexts) {
    EXPECT_EQ(windows_error_text(ERROR_FILE_NOT_FOUND), "fichier introuvable");
    EXPECT_EQ(windows_error_text(ERROR_ACCESS_DENIED), "acc\u00e8s refus\u00e9");
    EXPECT_EQ(windows_error_text(ERROR_DISK_FULL), "plus de place sur le disque");
    EXPECT_EQ(windows_error_text(ERROR_SHARING_VIOLATION), "le fichier est utilis\u00e9 par un autre programme");
    // Without a text of its own: the system's description, without its full stop, and the number.
    const std::string other = windows_error_text(ERROR_INVALID_FUNCTION);
    EXPECT_TRUE(other.ends_with(" (erreur 1)")) << other;
    EXPECT_GT(other.size(), std::string(" (erreur 1)").size() + 2) << other;
    EXPECT_EQ(other.find(".\r"), std::string::npos) << other;
    EXPECT_EQ(other.find('\n'), std::string::npos) << other;
}

} // namespace
} // namespace mirvane
