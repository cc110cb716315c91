// Modal message boxes and file dialogs, parented to the main window. Called on the UI thread.
#pragma once

#include <optional>
#include <string>

class QWidget;

namespace mirvane {

class Dialogs {
public:
    virtual ~Dialogs() = default;
    virtual void warning(const std::string& title, const std::string& text) = 0;
    virtual void information(const std::string& title, const std::string& text) = 0;
    virtual void error(const std::string& title, const std::string& text) = 0;
    // The chosen path, or nothing when the dialog was cancelled.
    virtual std::optional<std::string> ask_save_path(const std::string& title) = 0;
    virtual std::optional<std::string> ask_open_path(const std::string& title) = 0;
};

class QtDialogs final : public Dialogs {
public:
    explicit QtDialogs(QWidget* parent) : parent_(parent) {}
    void warning(const std::string& title, const std::string& text) override;
    void information(const std::string& title, const std::string& text) override;
    void error(const std::string& title, const std::string& text) override;
    std::optional<std::string> ask_save_path(const std::string& title) override;
    std::optional<std::string> ask_open_path(const std::string& title) override;

private:
    QWidget* parent_;
};

} // namespace mirvane
