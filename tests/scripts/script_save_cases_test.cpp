// Saves where a rename is not the right tool or not allowed: hard links, a folder the user cannot
// write to, another user's file or link in a shared sticky folder, names of the longest legal
// length, and a disk that fills up. The situations with two users are made by root and the save
// then runs as "nobody" in a forked child; without root they are skipped.
#include "scripts/file_io.h"
#include "scripts/script_file.h"
#include "support/script_error_message.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <grp.h>
#include <set>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace mirvane {
namespace {

namespace fs = std::filesystem;
using test::message_of;
using test::read_file;
using test::TempFolder;
using test::write_file;

const std::string OLD_TEXT = "[\n    {\n        \"delay\": 1.0\n    }\n]";
constexpr uid_t NOBODY = 65534;
constexpr gid_t NOGROUP = 65534;

ActionList some_records(int count) {
    ActionList list;
    for (int i = 0; i < count; ++i)
        list.push_back(Action::key(i % 2 == 0, 0.125 * i, Key::of_char(U'\u00e9')));
    return list;
}

// The message that `action` fails with ("" when it succeeds), run as the user nobody in a forked
// child when `as_nobody`, else here.
std::string run_as(bool as_nobody, const std::function<void()>& action) {
    if (!as_nobody)
        return message_of(action);
    return test::in_child([&] {
        return ::setgroups(0, nullptr) == 0 && ::setresgid(NOGROUP, NOGROUP, NOGROUP) == 0 &&
                       ::setresuid(NOBODY, NOBODY, NOBODY) == 0
                   ? message_of(action)
                   : std::string("could not become nobody");
    });
}

std::set<std::string> names_in(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

struct stat status_of(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return status;
}

// A folder in `parent` with this mode, belonging to root.
std::string make_folder(const TempFolder& parent, const std::string& name, mode_t mode) {
    const std::string path = parent.file(name);
    EXPECT_EQ(::mkdir(path.c_str(), 0700), 0);
    EXPECT_EQ(::chmod(path.c_str(), mode), 0);
    return path;
}

std::string make_file(const std::string& path, mode_t mode) {
    write_file(path, OLD_TEXT);
    EXPECT_EQ(::chmod(path.c_str(), mode), 0);
    return path;
}

struct SaveCase {
    const char* what;
    bool two_users; // root sets up another user's situation, nobody saves (unless `as_root`)
    bool as_root;
    // Prepares the folder and returns the path to save to. `written` is the file that must hold the
    // new text, or keep the old one when the save is refused; `others` are its other names.
    std::function<std::string(const TempFolder&, std::string& written, std::vector<std::string>& others)> prepare;
    const char* error;   // nullptr: the save succeeds
    bool keeps_the_file; // the file written is the same file as before (written in place)
};

const std::string LONGEST_NAME = [] {
    std::string name;
    for (int i = 0; i < 125; ++i)
        name += "\u00e9";  // two bytes each
    return name + ".json"; // 255 bytes, the most a name may have
}();

TEST(ScriptSaveCases, SavesThatARenameCouldNotDoOrMustNotDo) {
    const SaveCase cases[] = {
        {"a new file with a name of 255 bytes", false, false,
         [](const TempFolder& f, std::string& written, auto&) { return written = f.file(LONGEST_NAME); }, nullptr,
         false},
        {"an existing file with a name of 255 bytes", false, false,
         [](const TempFolder& f, std::string& written, auto&) {
             return written = make_file(f.file(LONGEST_NAME), 0644);
         },
         nullptr, false},
        {"a file with another hard link", false, false,
         [](const TempFolder& f, std::string& written, auto& others) {
             written = make_file(f.file("macro.json"), 0644);
             others.push_back(f.file("other name.json"));
             fs::create_hard_link(written, others.back());
             return written;
         },
         nullptr, true},
        {"a writable file in a folder the user cannot write to", true, false,
         [](const TempFolder& f, std::string& written, auto&) {
             return written = make_file(make_folder(f, "locked", 0755) + "/macro.json", 0666);
         },
         nullptr, true},
        {"another user's mode-666 file in a sticky folder", true, false,
         [](const TempFolder& f, std::string& written, auto&) {
             return written = make_file(make_folder(f, "shared", 01777) + "/macro.json", 0666);
         },
         nullptr, true},
        {"a file the user may not write, in a folder the user cannot write to", true, false,
         [](const TempFolder& f, std::string& written, auto&) {
             return written = make_file(make_folder(f, "locked", 0755) + "/macro.json", 0644);
         },
         "permission refusée", true},
        {"another user's link in a sticky folder, to the user's own file", true, true,
         [](const TempFolder& f, std::string& written, auto&) {
             written = make_file(f.file("private.json"), 0600);
             const std::string link = make_folder(f, "shared", 01777) + "/script.json";
             fs::create_symlink(written, link);
             EXPECT_EQ(::lchown(link.c_str(), NOBODY, NOGROUP), 0);
             return link;
         },
         "est un lien symbolique qui appartient à un autre utilisateur, dans un dossier partagé", true},
        {"the folder owner's link in a sticky folder", true, true,
         [](const TempFolder& f, std::string& written, auto& others) {
             written = make_file(f.file("private.json"), 0600);
             const std::string link = make_folder(f, "shared", 01777) + "/script.json";
             fs::create_symlink(written, link);
             others.push_back(link); // still a link to it afterwards
             return link;
         },
         nullptr, false},
    };
    const std::string new_text = write_script(some_records(3));
    for (const SaveCase& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.two_users && ::geteuid() != 0) {
            std::printf("skipped (%s): making another user's file or link needs root\n", c.what);
            continue;
        }
        TempFolder folder;
        ::chmod(folder.path().c_str(), 0755); // nobody may go through it
        std::string written;
        std::vector<std::string> others;
        const std::string path = c.prepare(folder, written, others);
        const bool existed = fs::exists(written);
        struct stat before {};
        if (existed)
            before = status_of(written);
        const std::string folders[] = {fs::path(path).parent_path().string(), fs::path(written).parent_path().string()};
        std::set<std::string> names_before[2] = {names_in(folders[0]), names_in(folders[1])};

        // What the overwrite question tells the user beforehand is what the save then does.
        const std::string message = run_as(c.two_users && !c.as_root, [&] {
            if (!c.error && writes_in_place(path) != (existed && c.keeps_the_file))
                throw ScriptError("writes_in_place() does not say what the save does");
            save_script_file(path, some_records(3));
        });

        if (c.error) {
            EXPECT_NE(message.find(c.error), std::string::npos) << message;
            EXPECT_EQ(read_file(written), OLD_TEXT);
        } else {
            EXPECT_EQ(message, "(no error)");
            EXPECT_EQ(read_file(written), new_text);
            for (const std::string& other : others)
                EXPECT_EQ(read_file(other), new_text) << other;
        }
        if (existed) {
            const struct stat after = status_of(written);
            if (c.keeps_the_file) {
                EXPECT_EQ(after.st_ino, before.st_ino);
            }
            EXPECT_EQ(after.st_uid, before.st_uid);
            EXPECT_EQ(after.st_mode, before.st_mode);
            EXPECT_EQ(after.st_nlink, before.st_nlink);
        }
        // Nothing left behind but the file the save made.
        if (!c.error)
            names_before[0].insert(fs::path(path).filename().string());
        EXPECT_EQ(names_in(folders[0]), names_before[0]);
        if (folders[1] != folders[0]) {
            EXPECT_EQ(names_in(folders[1]), names_before[1]);
        }
    }
}

// A small file system of its own, unmounted when the object goes.
class SmallFileSystem {
public:
    SmallFileSystem(const std::string& folder, const char* size) : folder_(folder) {
        ::mkdir(folder.c_str(), 0700);
        mounted_ = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, size) == 0;
        error_ = errno;
    }
    ~SmallFileSystem() {
        if (mounted_)
            ::umount(folder_.c_str());
    }
    bool mounted() const { return mounted_; }
    int error() const { return error_; }

private:
    std::string folder_;
    bool mounted_ = false;
    int error_ = 0;
};

// On a full disk, the room that an in-place save needs is reserved before anything is written: the
// save is refused and the file keeps its old text; a new file is not left behind either.
TEST(ScriptSaveCases, FullDiskRefusesTheSaveAndLeavesTheFileWhole) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    TempFolder folder;
    SmallFileSystem disk(folder.file("disk"), "size=256k");
    if (!disk.mounted())
        GTEST_SKIP() << "a tmpfs cannot be mounted here: " << std::strerror(disk.error());
    const std::string macro = make_file(folder.file("disk/macro.json"), 0644);
    fs::create_hard_link(macro, folder.file("disk/other name.json")); // written in place
    const std::string filler = folder.file("disk/filler");
    {
        std::FILE* file = std::fopen(filler.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        const std::string block(4096, 'x');
        while (std::fwrite(block.data(), 1, block.size(), file) == block.size() && std::fflush(file) == 0) {
        }
        std::fclose(file);
    }
    // Some room is left, not enough for the text.
    fs::resize_file(filler, fs::file_size(filler) - 16384);
    const auto names_before = names_in(folder.file("disk"));
    const ActionList records = some_records(20000); // about 1.5 MB
    for (const std::string& path : {macro, folder.file("disk/new.json")}) {
        SCOPED_TRACE(path);
        const std::string message = message_of([&] { save_script_file(path, records); });
        EXPECT_NE(message.find("plus de place sur le disque"), std::string::npos) << message;
        EXPECT_EQ(names_in(folder.file("disk")), names_before);
    }
    EXPECT_EQ(read_file(macro), OLD_TEXT);
    EXPECT_EQ(read_file(folder.file("disk/other name.json")), OLD_TEXT);
}

// A process that ends at once (on the display's loss) first lets a script being written in place
// be written whole: the file is left old or new, never cut in the middle of the write.
TEST(ScriptSaveCases, EndingAtOnceLeavesAFileWrittenInPlaceWhole) {
    TempFolder folder;
    const std::string macro = make_file(folder.file("macro.json"), 0644);
    fs::create_hard_link(macro, folder.file("other name.json")); // written in place
    const ActionList records = some_records(400000);             // about 30 MB
    const std::string new_text = write_script(records);
    test::in_child([&] {
        std::thread([&] { message_of([&] { save_script_file(macro, records); }); }).detach();
        // End as soon as the new text shows at the start of the file.
        for (int i = 0; i < 100000; ++i) {
            std::ifstream in(macro, std::ios::binary);
            std::string start(OLD_TEXT.size(), '\0');
            in.read(start.data(), static_cast<std::streamsize>(start.size()));
            if (start != OLD_TEXT)
                break;
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        settle_saves_for_exit();
        return std::string();
    });
    const std::string now = read_file(macro);
    EXPECT_TRUE(now == OLD_TEXT || now == new_text) << now.size() << " bytes, new text " << new_text.size();
}

// A save by rename cut short, by the process ending at once (the display lost) or by its folder
// being moved away, leaves the target as it was and no new file anywhere. The save is held in the
// middle of its writing (through its progress report) while that happens.
TEST(ScriptSaveCases, ASaveCutShortLeavesNoNewFileBehind) {
    const ActionList records = some_records(100000);
    for (bool ending : {true, false}) {
        SCOPED_TRACE(ending ? "the process ends at once" : "the folder is moved away");
        TempFolder folder;
        fs::create_directory(folder.file("scripts"));
        const std::string macro = make_file(folder.file("scripts/macro.json"), 0644);
        const std::string moved = folder.file("moved");
        std::string message;
        if (ending) {
            message = test::in_child([&] {
                std::promise<void> halfway;
                FileProgress progress;
                progress.on_progress = [&](double fraction) {
                    if (fraction >= 0.5) {
                        halfway.set_value();
                        for (;;) // the save stays here until the process ends
                            std::this_thread::sleep_for(std::chrono::seconds(1));
                    }
                };
                std::thread([&] { message_of([&] { save_script_file(macro, records, progress); }); }).detach();
                halfway.get_future().wait();
                settle_saves_for_exit();
                return std::string();
            });
        } else {
            FileProgress progress;
            bool moved_away = false;
            progress.on_progress = [&](double fraction) {
                if (fraction >= 0.5 && !moved_away) {
                    fs::rename(folder.file("scripts"), moved);
                    moved_away = true;
                }
            };
            message = message_of([&] { save_script_file(macro, records, progress); });
            EXPECT_TRUE(moved_away);
            EXPECT_NE(message.find("impossible de remplacer " + macro), std::string::npos) << message;
        }
        const std::string where = ending ? folder.file("scripts") : moved;
        EXPECT_EQ(names_in(where), (std::set<std::string>{"macro.json"}));
        EXPECT_EQ(read_file(where + "/macro.json"), OLD_TEXT);
    }
}

} // namespace
} // namespace mirvane
