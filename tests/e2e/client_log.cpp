#include "e2e/client_log.h"

#include "e2e/processes.h"

#include <sstream>

namespace mirvane::e2e {

std::vector<ClientEvent> read_client_log(const std::string& path) {
    std::string text = read_file(path);
    std::vector<ClientEvent> events;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        std::istringstream line(text.substr(start, end - start));
        ClientEvent event;
        line >> event.kind;
        for (std::string field; line >> field;)
            event.fields.push_back(field);
        events.push_back(std::move(event));
    }
    return events;
}

std::string unescape_text(const std::string& field) {
    if (field == "-")
        return {};
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] == 'x') {
            out += static_cast<char>(std::stoi(field.substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

std::vector<std::string> key_events(const std::vector<ClientEvent>& events) {
    std::vector<std::string> keys;
    for (const ClientEvent& e : events) {
        if (e.kind == "key_press" && e.fields.size() >= 2)
            keys.push_back("press " + e.fields[0] + " " + unescape_text(e.fields[1]));
        else if (e.kind == "key_release" && !e.fields.empty())
            keys.push_back("release " + e.fields[0]);
    }
    return keys;
}

} // namespace mirvane::e2e
