// The log of the end-to-end tests' X client (test_client.cpp), read back as events.
#pragma once

#include <string>
#include <vector>

namespace mirvane::e2e {

struct ClientEvent {
    std::string kind;                // "key_press", "key_release", "button_press", "motion", ...
    std::vector<std::string> fields; // what follows the kind, as written
};

// Every complete line of the log so far.
std::vector<ClientEvent> read_client_log(const std::string& path);

// The text field of a key_press line decoded back to UTF-8 ("" for "-").
std::string unescape_text(const std::string& field);

// A key event as "press KEYSYM TEXT" or "release KEYSYM", for comparing whole sequences.
std::vector<std::string> key_events(const std::vector<ClientEvent>& events);

} // namespace mirvane::e2e
