// Saving and loading script files: round trips, kept permissions, and failures that leave an
// existing file as it was with no temporary file behind.
#include "scripts/script_file.h"
#include "support/script_error_message.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mirvane {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using test::message_of;
using test::read_file;
using test::TempFolder;
using test::write_file;

const std::string OLD_TEXT = "[\n    {\n        \"delay\": 1.0\n    }\n]";

ActionList some_records(int count) {
    ActionList list;
    for (int i = 0; i < count; ++i)
        list.push_back(Action::mouse_move(0.015625 * i, i, -i));
    return list;
}

std::set<std::string> names_in(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

unsigned permissions_of(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0);
    return status.st_mode & 07777;
}

TEST(ScriptFile, SavedScriptLoadsBackAndSavesIdentically) {
    TempFolder folder;
    const std::string path = folder.file("macro.json");
    const ActionList records = some_records(50);
    save_script_file(path, records);
    EXPECT_EQ(read_file(path), write_script(records));
    const ActionList loaded = load_script_file(path);
    ASSERT_EQ(loaded.size(), records.size());
    for (std::size_t i = 0; i < records.size(); ++i)
        EXPECT_EQ(loaded[i].to_object(), records[i].to_object());
    save_script_file(folder.file("again.json"), loaded);
    EXPECT_EQ(read_file(folder.file("again.json")), read_file(path));
    EXPECT_EQ(names_in(folder.path()), (std::set<std::string>{"macro.json", "again.json"}));
}

TEST(ScriptFile, SaveKeepsTheTargetsPermissionsAndLinks) {
    TempFolder folder;
    const std::string path = folder.file("macro.json");
    write_file(path, OLD_TEXT);
    ::chmod(path.c_str(), 0640);
    save_script_file(path, some_records(2));
    EXPECT_EQ(permissions_of(path), 0640u);
    EXPECT_EQ(read_file(path), write_script(some_records(2)));

    // A new file gets the default permissions of any new file.
    mode_t mask = ::umask(022);
    ::umask(mask);
    save_script_file(folder.file("new.json"), some_records(1));
    EXPECT_EQ(permissions_of(folder.file("new.json")), 0666u & ~mask);

    // Saving through a symbolic link replaces the file it points to and keeps the link.
    fs::create_symlink(path, folder.file("link.json"));
    save_script_file(folder.file("link.json"), some_records(3));
    EXPECT_TRUE(fs::is_symlink(folder.file("link.json")));
    EXPECT_EQ(read_file(path), write_script(some_records(3)));
}

struct SaveFault {
    const char* what;
    // Prepares the folder and returns the path to save to; `old_file` is the file that must stay intact.
    std::function<std::string(const TempFolder&, std::string& old_file)> prepare;
    const char* reason;
};

void expect_old_file_kept(const SaveFault& fault) {
    SCOPED_TRACE(fault.what);
    TempFolder folder;
    std::string old_file;
    const std::string path = fault.prepare(folder, old_file);
    const auto parent = fs::path(old_file).parent_path().string();
    const auto names_before = names_in(parent);
    const std::string message = message_of([&] { save_script_file(path, some_records(10)); });
    EXPECT_NE(message.find(fault.reason), std::string::npos) << message;
    EXPECT_EQ(read_file(old_file), OLD_TEXT);
    EXPECT_EQ(names_in(parent), names_before);
}

TEST(ScriptFile, FailedSaveLeavesTheOldFileAsItWas) {
    const SaveFault faults[] = {
        {"path that is a folder",
         [](const TempFolder& f, std::string& old_file) {
             old_file = f.file("folder/inside.json");
             fs::create_directory(f.file("folder"));
             write_file(old_file, OLD_TEXT);
             return f.file("folder");
         },
         "est un dossier"},
        {"parent that is a file",
         [](const TempFolder& f, std::string& old_file) {
             old_file = f.file("plain");
             write_file(old_file, OLD_TEXT);
             return f.file("plain/macro.json");
         },
         "un élément du chemin n'est pas un dossier"},
        {"missing folder",
         [](const TempFolder& f, std::string& old_file) {
             old_file = f.file("macro.json");
             write_file(old_file, OLD_TEXT);
             return f.file("missing/macro.json");
         },
         "fichier ou dossier introuvable"},
        {"not a regular file",
         [](const TempFolder& f, std::string& old_file) {
             old_file = f.file("macro.json");
             write_file(old_file, OLD_TEXT);
             ::mkfifo(f.file("pipe").c_str(), 0644);
             return f.file("pipe");
         },
         "n'est pas un fichier ordinaire"},
    };
    for (const SaveFault& fault : faults)
        expect_old_file_kept(fault);
}

TEST(ScriptFile, SaveWithoutPermissionLeavesTheOldFileAsItWas) {
    if (::geteuid() == 0) {
        // An administrator writes anywhere; SaveThatFailsWhileWriting covers a failure on the way
        // that such a target would cause, and the save cases test the same as another user.
        GTEST_SKIP() << "running as root: permissions are not enforced";
    }
    // (A writable file in a read-only folder is written in place: see the save cases.)
    const SaveFault fault{"read-only target",
                          [](const TempFolder& f, std::string& old_file) {
                              old_file = f.file("macro.json");
                              write_file(old_file, OLD_TEXT);
                              ::chmod(old_file.c_str(), 0444);
                              return old_file;
                          },
                          "permission refusée"};
    expect_old_file_kept(fault);
}

// A write that fails half-way, as on a full disk: the file size limit stops it after a few bytes,
// whoever runs the test.
TEST(ScriptFile, SaveThatFailsWhileWritingLeavesTheOldFileAsItWas) {
    TempFolder folder;
    const std::string path = folder.file("macro.json");
    write_file(path, OLD_TEXT);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string message = message_of([&] { save_script_file(path, some_records(1000)); });
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous_handler);

    EXPECT_NE(message.find("écriture de " + path + " impossible : fichier trop volumineux"), std::string::npos)
        << message;
    EXPECT_EQ(read_file(path), OLD_TEXT);
    EXPECT_EQ(names_in(folder.path()), std::set<std::string>{"macro.json"});
}

std::size_t lines_in(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Long files give what their whole text gives, and a failure far into the file names its exact
// line and column.
TEST(ScriptFile, LongFilesReadAsTheirWholeText) {
    Object long_member{{"delay", 0.5}, {"type", "note"}, {"text", std::string(300'000, 'x')}};
    ActionList records; // about 3.5 MB
    for (const Action& record : some_records(30000)) {
        if (records.size() == 8000)
            records.push_back(Action::from_object(long_member)); // across a window's end
        records.push_back(record);
    }
    records.push_back(Action::key(true, 0.25, Key::of_char(U'\u00e9')));
    const std::string written = write_script(records);
    const std::string prefix = written.substr(0, written.size() - 1); // without the final "]"
    std::string compact = "[";
    for (int i = 0; i < 100000; ++i)
        compact += std::string(i ? "," : "") + "{\"delay\":0.5,\"type\":\"mouse_move\",\"x\":1,\"y\":2}";
    compact += "]";

    struct Case {
        const char* what;
        std::string text;
        std::string reason; // empty: read
    };
    const Case cases[] = {
        {"as written", written, ""},
        {"without spaces", compact, ""},
        {"with a byte order mark", "\xEF\xBB\xBF" + written, ""},
        {"text after much whitespace", written + std::string(3'000'000, ' ') + "x",
         "(attendu : la fin du texte) (ligne " + std::to_string(lines_in(written) + 1) + ", colonne 3000002)"},
        {"cut short", prefix,
         "fin du texte inattendue (attendu : « , » ou « ] ») (ligne " + std::to_string(lines_in(prefix) + 1) +
             ", colonne 1)"},
        {"an element that is not an object", prefix + ",\n    7\n]",
         "l'action n° " + std::to_string(records.size() + 1) + " n'est pas un objet mais un nombre (ligne " +
             std::to_string(lines_in(prefix) + 2) + ", colonne 5)"},
        {"a NUL byte", prefix + ",\n    {\"a\": \"\0\"}\n]"s,
         "octet nul (ligne " + std::to_string(lines_in(prefix) + 2) + ", colonne 12)"},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(folder.file("long.json"), c.text);
        if (c.reason.empty()) {
            const ActionList loaded = load_script_file(folder.file("long.json"));
            EXPECT_EQ(write_script(loaded), write_script(read_script(c.text)));
        } else {
            std::string message = message_of([&] { load_script_file(folder.file("long.json")); });
            EXPECT_NE(message.find(c.reason), std::string::npos) << message;
        }
    }
}

// A fault at the end of a long file is reported as read_script reports it for the same text.
TEST(ScriptFile, FaultAtTheEndOfALongFileIsReportedFromTheWholeText) {
    TempFolder folder;
    for (int count : {15000, 25000, 35000}) {
        std::string text = write_script(some_records(count));
        text.back() = 'x';
        write_file(folder.file("long.json"), text);
        const std::string expected = message_of([&] { read_script(text); });
        EXPECT_NE(expected.find("(ligne " + std::to_string(lines_in(text) + 1) + ", colonne 1)"), std::string::npos)
            << expected;
        EXPECT_EQ(message_of([&] { load_script_file(folder.file("long.json")); }), expected) << count;
    }
}

TEST(ScriptFile, LoadFailuresNameTheirReason) {
    TempFolder folder;
    write_file(folder.file("object.json"), "{}");
    write_file(folder.file("empty.json"), "");
    write_file(folder.file("broken.json"), "[\n    {\n");
    ASSERT_EQ(mkfifo(folder.file("pipe.json").c_str(), 0600), 0); // no writer: opening it must not block
    struct Case {
        std::string path;
        std::string reason;
    };
    const Case cases[] = {
        {folder.file("missing.json"), folder.file("missing.json") + " : fichier ou dossier introuvable"},
        {folder.path(), folder.path() + " est un dossier"},
        {folder.file("object.json/x.json"), "un élément du chemin n'est pas un dossier"},
        {folder.file("object.json"), "pas une liste d'actions"},
        {folder.file("empty.json"), "le fichier est vide"},
        {folder.file("pipe.json"), folder.file("pipe.json") + " n'est pas un fichier ordinaire"},
        {"/dev/zero", "/dev/zero n'est pas un fichier ordinaire"},
        // Its size reads as 0, yet it has text: read to the end, it is no script.
        {"/proc/self/status", "(ligne 1, colonne 1)"},
        {folder.file("broken.json"), "fin du texte inattendue (attendu : un nom de membre entre guillemets) (ligne 3, "
                                     "colonne 1)"},
    };
    for (const Case& c : cases) {
        std::string message = message_of([&] { load_script_file(c.path); });
        EXPECT_NE(message.find(c.reason), std::string::npos) << message;
    }
}

} // namespace
} // namespace mirvane
