// Modal message boxes and file dialogs, parented to the main window. Called on the UI thread.
//
// A modal box runs a nested event loop, in which the hotkeys' commands go on running: a message
// box asked for while the same box (kind, title and text) is open is not opened again, and the
// call returns at once.
#pragma once

#include <optional>
#include <set>
#include <string>

class QWidget;

namespace mirvane {

class Dialogs {
public:
    virtual ~Dialogs() = default;
    virtual void warning(const std::string& title, const std::string& text) = 0;
    virtual void information(const std::string& title, const std::string& text) = 0;
    virtual void error(const std::string& title, const std::string& text) = 0;
    // A warning that holds nothing up: the box opens without taking the keyboard from the
    // application that has it, and the call returns at once; the user closes the box.
    virtual void notice(const std::string& title, const std::string& text) = 0;
    // The chosen path, or nothing when the dialog was cancelled.
    virtual std::optional<std::string> ask_save_path(const std::string& title) = 0;
    virtual std::optional<std::string> ask_open_path(const std::string& title) = 0;
};

// The question asked before a save replaces the file `file_name`; `in_place` when the file will be
// written in place (scripts/file_io.h: writes_in_place), which the question then says.
std::string replace_question(const std::string& file_name, bool in_place);

class QtDialogs final : public Dialogs {
public:
    explicit QtDialogs(QWidget* parent) : parent_(parent) {}
    void warning(const std::string& title, const std::string& text) override;
    void information(const std::string& title, const std::string& text) override;
    void error(const std::string& title, const std::string& text) override;
    void notice(const std::string& title, const std::string& text) override;
    std::optional<std::string> ask_save_path(const std::string& title) override;
    std::optional<std::string> ask_open_path(const std::string& title) override;

private:
    enum class BoxKind { Warning, Information, Error };
    void show_box(BoxKind kind, const std::string& title, const std::string& text);

    QWidget* parent_;
    std::set<std::string> open_boxes_; // kind, title and text of each box open now
};

} // namespace mirvane
