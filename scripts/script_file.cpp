#include "scripts/script_file.h"
#include "scripts/file_io.h"
#include "scripts/script_writer.h"

#include <new>

namespace mirvane {
namespace {

// A script's text goes to the file in pieces of this size as they are ready (held whole only where
// the file is written in place).
constexpr std::size_t FILE_PIECE = 1 << 20;

const char* const OUT_OF_MEMORY = "mémoire insuffisante";

} // namespace

void save_script_file(const std::string& path, const ActionList& actions, const FileProgress& progress) {
    try {
        SafeFileWriter file(path);
        double reported = 0.0;
        write_script_pieces(actions, FILE_PIECE, [&](std::string& piece, std::size_t records_done) {
            file.write(piece);
            if (!progress.on_progress)
                return;
            double fraction = actions.empty() ? 1.0 : static_cast<double>(records_done) / actions.size();
            if (fraction >= reported + 0.01 || records_done == actions.size()) {
                reported = fraction;
                progress.on_progress(fraction);
            }
        });
        file.commit();
    } catch (const std::bad_alloc&) {
        throw ScriptError(OUT_OF_MEMORY);
    }
}

ActionList load_script_file(const std::string& path, const FileProgress& progress) {
    try {
        FileBytes file(path);
        return read_script(file.text(), progress);
    } catch (const std::bad_alloc&) {
        throw ScriptError(OUT_OF_MEMORY);
    }
}

} // namespace mirvane
