#include "scripts/script_file.h"
#include "scripts/file_io.h"
#include "scripts/script_writer.h"
#include "scripts/text_source.h"

namespace mirvane {
namespace {

// A script's text is never held whole: pieces of this size go to the file as they are ready.
constexpr std::size_t FILE_PIECE = 1 << 20;

} // namespace

void save_script_file(const std::string& path, const ActionList& actions) {
    AtomicFileWriter file(path);
    write_script_pieces(actions, FILE_PIECE, [&](std::string& piece) { file.write(piece); });
    file.commit();
}

ActionList load_script_file(const std::string& path) {
    FileText text(path, TEXT_WINDOW);
    return read_script(text);
}

} // namespace mirvane
