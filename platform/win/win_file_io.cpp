// Script files on disk, Windows form: the contract of scripts/file_io.h with the wide-character file
// calls. Paths arrive in UTF-8 and may use "/" or "\" as separators.
#include "platform/win/win_utf16.h"
#include "scripts/file_io.h"
#include "scripts/script_file.h"
#include "scripts/system_error_text.h"

#include <windows.h>

#include <aclapi.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>

namespace mirvane {
namespace {

// WriteFile takes at most a DWORD of bytes at a time.
constexpr std::size_t LARGEST_TRANSFER = std::size_t{1} << 30;

[[noreturn]] void fail(const std::string& what, DWORD error_code) {
    throw ScriptError(what + " : " + windows_error_text(error_code));
}

// The UTF-16 path for the wide calls. A path too long for them is made absolute with the "\\?\"
// prefix, which lifts the limit of MAX_PATH characters.
std::wstring wide_path(const std::string& path) {
    std::optional<std::wstring> converted;
    if (path.find('\0') == std::string::npos)
        converted = utf8_to_utf16(path);
    if (!converted)
        throw ScriptError(path + " : nom de fichier incorrect");
    std::wstring& name = *converted;
    if (name.size() < MAX_PATH - 12 || name.starts_with(LR"(\\?\)"))
        return name;
    const DWORD size = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
    if (size == 0)
        return name;
    std::wstring full(size, L'\0');
    full.resize(GetFullPathNameW(name.c_str(), size, full.data(), nullptr));
    if (full.starts_with(LR"(\\)"))
        return LR"(\\?\UNC\)" + full.substr(2);
    return LR"(\\?\)" + full;
}

// Where the name in a path begins: after its last separator, or after a drive's colon ("C:x").
std::size_t name_start(const std::string& path) {
    const std::size_t separator = path.find_last_of("/\\");
    if (separator != std::string::npos)
        return separator + 1;
    return path.size() >= 2 && path[1] == ':' ? 2 : 0;
}

// The folder of a path as the user would name it: "." for a bare name, a root keeps its separator.
std::string folder_of(const std::string& path) {
    const std::size_t start = name_start(path);
    if (start == 0)
        return ".";
    std::string folder = path.substr(0, start);
    const bool is_root = folder.size() == 1 || (folder.size() == 3 && folder[1] == ':') || folder.back() == ':';
    if (!is_root)
        folder.pop_back();
    return folder;
}

// A handle closed when it goes.
class Handle {
public:
    explicit Handle(HANDLE handle) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() {
        if (handle_ != nullptr)
            CloseHandle(handle_);
    }
    HANDLE get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }

private:
    HANDLE handle_;
};

// The file that an open handle reaches, with a link followed, in the usual form ("C:\x", not
// "\\?\C:\x"); wide_path() puts the prefix back where the length needs it.
std::string final_path(HANDLE file, const std::string& fallback) {
    std::wstring name(MAX_PATH, L'\0');
    DWORD length = GetFinalPathNameByHandleW(file, name.data(), static_cast<DWORD>(name.size()), 0);
    if (length >= name.size()) {
        name.resize(length);
        length = GetFinalPathNameByHandleW(file, name.data(), static_cast<DWORD>(name.size()), 0);
    }
    if (length == 0 || length >= name.size())
        return fallback;
    name.resize(length);
    if (name.starts_with(LR"(\\?\UNC\)"))
        name.replace(0, 8, LR"(\\)");
    else if (name.starts_with(LR"(\\?\)") && name.size() > 5 && name[5] == L':')
        name.erase(0, 4);
    return utf16_to_utf8(name);
}

struct LocalMemory {
    void operator()(void* memory) const { LocalFree(memory); }
};

// The target's own access list, when it has entries of its own (a list inherited whole from the
// folder comes to the new file by itself).
struct OwnAccessList {
    PACL list = nullptr; // inside `descriptor`
    std::unique_ptr<void, LocalMemory> descriptor;
    bool is_protected = false;
};

OwnAccessList own_access_list(HANDLE target) {
    OwnAccessList result;
    DWORD volume_flags = 0;
    if (!GetVolumeInformationByHandleW(target, nullptr, 0, nullptr, nullptr, &volume_flags, nullptr, 0) ||
        (volume_flags & FILE_PERSISTENT_ACLS) == 0)
        return result;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(target, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &result.list, nullptr,
                        &descriptor) != ERROR_SUCCESS)
        return OwnAccessList{};
    result.descriptor.reset(descriptor);
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    result.is_protected =
        GetSecurityDescriptorControl(descriptor, &control, &revision) && (control & SE_DACL_PROTECTED) != 0;
    bool has_own_entry = false;
    for (DWORD i = 0; result.list != nullptr && i < result.list->AceCount; ++i) {
        void* entry = nullptr;
        if (GetAce(result.list, i, &entry) && (static_cast<ACE_HEADER*>(entry)->AceFlags & INHERITED_ACE) == 0)
            has_own_entry = true;
    }
    if (result.list == nullptr || (!has_own_entry && !result.is_protected))
        return OwnAccessList{};
    return result;
}

// Creates a new, empty file next to `target` with a name of a fixed length that no other file has,
// and stores its path in `temp_path`. Returns INVALID_HANDLE_VALUE with the last error set on failure.
HANDLE create_temp_file(const std::string& target, DWORD attributes, std::string& temp_path) {
    std::random_device seed;
    std::mt19937_64 random(seed());
    constexpr char LETTERS[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    const std::string prefix = target.substr(0, name_start(target)) + ".mirvane-";
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp_path = prefix;
        for (int i = 0; i < 8; ++i)
            temp_path += LETTERS[random() % (sizeof LETTERS - 1)];
        temp_path += ".tmp";
        const std::wstring name = wide_path(temp_path);
        HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE | WRITE_DAC, 0, nullptr, CREATE_NEW, attributes, nullptr);
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS)
            return file;
    }
    return INVALID_HANDLE_VALUE;
}

bool is_missing(DWORD error_code) {
    return error_code == ERROR_FILE_NOT_FOUND || error_code == ERROR_PATH_NOT_FOUND;
}

} // namespace

FileBytes::FileBytes(const std::string& path) {
    const std::wstring name = wide_path(path);
    // Others may read the file meanwhile; Windows refuses to shorten a file while it is mapped.
    Handle file(CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) {
        const DWORD error = GetLastError();
        const DWORD attributes = GetFileAttributesW(name.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            throw ScriptError(path + " est un dossier");
        fail(path, error);
    }
    // A device or a pipe can be endless or never end: a script is a file.
    if (GetFileType(file.get()) != FILE_TYPE_DISK)
        throw ScriptError(path + " n'est pas un fichier ordinaire");
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.get(), &size))
        fail(path, GetLastError());
    if (size.QuadPart == 0)
        return; // an empty file cannot be mapped, and its text is empty
    if (static_cast<std::uint64_t>(size.QuadPart) > SIZE_MAX)
        fail(path, ERROR_NOT_ENOUGH_MEMORY);
    Handle mapping(CreateFileMappingW(file.get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
    if (!mapping)
        fail("lecture de " + path + " impossible", GetLastError());
    const void* view = MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, 0);
    if (view == nullptr)
        fail("lecture de " + path + " impossible", GetLastError());
    // The view keeps the mapping and the file open until it is unmapped.
    data_ = static_cast<const char*>(view);
    size_ = static_cast<std::size_t>(size.QuadPart);
}

FileBytes::~FileBytes() {
    if (data_ != nullptr)
        UnmapViewOfFile(data_);
}

// The new file replaces the target with one rename (MoveFileExW with MOVEFILE_REPLACE_EXISTING),
// which either happens whole or not at all. ReplaceFileW would carry the target's access list
// over by itself, but it moves the target aside first and, when its last step fails, may leave
// no file under the target's name: the access list and attributes are copied here instead. The
// target is always replaced by the rename (never written in place).
struct SafeFileWriter::State {
    std::string path;   // as given, for messages
    std::string target; // the file to replace
    std::string temp_path;
    HANDLE file = nullptr; // the new file, null once closed

    [[noreturn]] void give_up(const std::string& what, DWORD error_code) {
        CloseHandle(file);
        file = nullptr;
        DeleteFileW(wide_path(temp_path).c_str());
        fail(what, error_code);
    }
};

SafeFileWriter::SafeFileWriter(const std::string& path) : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.path = s.target = path;
    const std::wstring name = wide_path(path);
    const DWORD attributes = GetFileAttributesW(name.c_str());
    const DWORD lookup_error = attributes == INVALID_FILE_ATTRIBUTES ? GetLastError() : ERROR_SUCCESS;
    if (lookup_error != ERROR_SUCCESS && !is_missing(lookup_error))
        fail(s.path, lookup_error);
    const bool exists = lookup_error == ERROR_SUCCESS;
    DWORD new_attributes = FILE_ATTRIBUTE_NORMAL;
    OwnAccessList access;
    if (exists) {
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            throw ScriptError(s.path + " est un dossier");
        if ((attributes & FILE_ATTRIBUTE_READONLY) != 0)
            throw ScriptError(s.path + " : fichier en lecture seule");
        // Opening it for writing (a link followed) tells whether the rename will be allowed: the
        // access list and other programs that hold the file open have their say.
        Handle existing(CreateFileW(name.c_str(), GENERIC_WRITE | READ_CONTROL,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!existing)
            fail(s.path, GetLastError());
        if (GetFileType(existing.get()) != FILE_TYPE_DISK)
            throw ScriptError(s.path + " n'est pas un fichier ordinaire");
        if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
            s.target = final_path(existing.get(), path);
        BY_HANDLE_FILE_INFORMATION information{};
        if (GetFileInformationByHandle(existing.get(), &information)) {
            constexpr DWORD KEPT = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                   FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
            if ((information.dwFileAttributes & KEPT) != 0)
                new_attributes = information.dwFileAttributes & KEPT;
        }
        access = own_access_list(existing.get());
    }
    HANDLE file = create_temp_file(s.target, new_attributes, s.temp_path);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        fail("impossible de créer un fichier dans le dossier " + folder_of(s.target), error);
    }
    s.file = file;
    if (access.list != nullptr) {
        const SECURITY_INFORMATION which =
            DACL_SECURITY_INFORMATION |
            (access.is_protected ? PROTECTED_DACL_SECURITY_INFORMATION : UNPROTECTED_DACL_SECURITY_INFORMATION);
        const DWORD error = SetSecurityInfo(file, SE_FILE_OBJECT, which, nullptr, nullptr, access.list, nullptr);
        if (error != ERROR_SUCCESS)
            s.give_up("impossible de donner ses permissions à " + s.path, error);
    }
}

SafeFileWriter::~SafeFileWriter() {
    if (state_->file != nullptr) {
        CloseHandle(state_->file);
        DeleteFileW(wide_path(state_->temp_path).c_str());
    }
}

bool SafeFileWriter::in_place() const {
    return false;
}

void SafeFileWriter::write(std::string_view bytes) {
    State& s = *state_;
    while (!bytes.empty()) {
        const DWORD asked = static_cast<DWORD>(std::min(bytes.size(), LARGEST_TRANSFER));
        DWORD written = 0;
        if (!WriteFile(s.file, bytes.data(), asked, &written, nullptr))
            s.give_up("écriture de " + s.path + " impossible", GetLastError());
        bytes.remove_prefix(written);
    }
}

void SafeFileWriter::commit() {
    State& s = *state_;
    if (!FlushFileBuffers(s.file))
        s.give_up("écriture de " + s.path + " impossible", GetLastError());
    const bool closed = CloseHandle(s.file);
    const DWORD close_error = closed ? ERROR_SUCCESS : GetLastError();
    s.file = nullptr;
    const std::wstring temp_name = wide_path(s.temp_path);
    if (!closed) {
        DeleteFileW(temp_name.c_str());
        fail("écriture de " + s.path + " impossible", close_error);
    }
    // Write-through: the rename is on the disk when the call returns.
    const std::wstring target_name = wide_path(s.target);
    if (!MoveFileExW(temp_name.c_str(), target_name.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = GetLastError();
        DeleteFileW(temp_name.c_str());
        fail("impossible de remplacer " + s.path, error);
    }
}

bool writes_in_place(const std::string&) {
    return false; // every save here replaces its target in one step
}

void settle_saves_for_exit() {
    // No caller here: the process never ends at once on Windows.
}

} // namespace mirvane
