// Files for the script tests: temporary folders, whole-file reads and writes, and python3's json
// module as the reference for the script layout.
#pragma once

#include <functional>
#include <string>

namespace mirvane::test {

// A new, empty folder under the system's temporary folder, removed with its content when the
// object goes (after making it writable again).
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& text);

// Runs `body` in a forked child and returns the text it gave back; the test fails when the child
// does not end normally. For what must not touch the test process: a lowered limit, other user ids.
std::string in_child(const std::function<std::string()>& body);

// In a child of in_child: limits the address space to what the process holds now and `extra` bytes
// more. False when that could not be done.
bool limit_address_space(std::size_t extra);

// A fixture of tests/data.
std::string fixture_path(const std::string& name);
std::string fixture(const std::string& name);

// python3's json module is the reference for the layout. One python3 process serves a test program
// for its whole run (started on first use): a test fails, with python's own message, when python3
// is missing or refuses a request.

// What python3's json.dump(json.load(f), out, indent=4) writes for this JSON text, read from a
// UTF-8 file.
std::string python_rewrite(const std::string& text);

// What python3's json.dumps(values, indent=4) writes for doubles given one per line in C's "%a"
// form.
std::string python_dump_hex_doubles(const std::string& hex_lines);

} // namespace mirvane::test
