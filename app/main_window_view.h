// The window as the controller shows it: the status line, the Record and Play buttons, the repeat
// entry and its endless-loop check box, and the Fichier menu, with their look. The controller owns
// the view and drives it; the view holds no state of its own beyond what its widgets show.
//
// Everything here runs on the UI thread.
#pragma once

#include "app/command_table.h"

#include <functional>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QMainWindow;
class QMenu;
class QPushButton;
class QScreen;
class QShortcut;
class QWidget;

namespace mirvane {

class MainWindowView {
public:
    // What the controls ask for, each called on the UI thread.
    struct Commands {
        std::function<void()> record; // the Record button
        std::function<void()> play;   // the Play button
        std::function<void()> save;   // Sauvegarder Script... (Ctrl+S)
        std::function<void()> load;   // Charger Script... (Ctrl+O)
        std::function<void()> quit;   // Quitter (Ctrl+Q)
    };

    // Builds the window's title, look, controls and menu on `root`, which outlives the view.
    MainWindowView(QMainWindow& root, Commands commands);
    // Takes the controls and the menu it added off the window.
    ~MainWindowView();
    MainWindowView(const MainWindowView&) = delete;
    MainWindowView& operator=(const MainWindowView&) = delete;

    // Shows `text` on the status line, laid out and painted before this returns.
    void show_status(const std::string& text);
    std::string status() const;

    // The controls as `activity` has them: the Record button's text, and which controls take input.
    void show_controls(Activity activity);
    // The repeat entry takes input unless the endless-loop box is checked.
    void update_loop_entry();

    // The repeat count as typed, and the endless-loop choice. Setting the check box does not
    // change the entry: update_loop_entry does.
    std::string loop_text() const;
    void set_loop_text(const std::string& text);
    bool endless() const;
    void set_endless(bool checked);

    // The screen the window is on, or null before it has one.
    QScreen* screen() const;

private:
    void build_controls(const Commands& commands);
    void build_menu(const Commands& commands);

    QMainWindow& root_;
    QWidget* controls_ = nullptr; // the central widget, parent of the controls below
    QLabel* status_label_ = nullptr;
    QPushButton* record_button_ = nullptr;
    QPushButton* play_button_ = nullptr;
    QLineEdit* loop_entry_ = nullptr;
    QCheckBox* loop_indefinitely_checkbox_ = nullptr;
    QMenu* file_menu_ = nullptr;
    QShortcut* open_menu_ = nullptr; // Alt+F
};

} // namespace mirvane
