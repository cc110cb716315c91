#include "scripts/script_file.h"
#include "scripts/file_io.h"

namespace mirvane {

void save_script_file(const std::string& path, const ActionList& actions) {
    replace_file(path, write_script(actions));
}

ActionList load_script_file(const std::string& path) {
    return read_script(read_whole_file(path));
}

} // namespace mirvane
