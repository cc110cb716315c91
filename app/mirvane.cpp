#include "app/mirvane.h"

#include "app/elided_label.h"
#include "app/look.h"
#include "app/texts.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace mirvane {

Mirvane::Mirvane(QMainWindow& root_window, InputBackend& backend, Dialogs& dialogs)
    : root(root_window), backend_(backend), dialogs_(dialogs) {
    root.setWindowTitle("Mirvane");
    // The window has one size: no maximize button, where the window manager honours these hints.
    root.setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                        Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    apply_look(root);
    build_window();
    build_menu();
    update_status(READY_STATUS);
    recorder.on_memory_exhausted([this] { poster_.post([this] { _recording_out_of_memory(); }); });
    setup_global_hotkeys();
    toggle_loop_entry_state();
}

Mirvane::~Mirvane() {
    // The program itself ends without tearing the controller down; this is for owners that do,
    // such as tests: no hook or worker may call into a controller that is gone.
    if (recording_listener)
        recording_listener->stop();
    // The worker is asked to stop; one waiting for a status to be shown returns at once, and
    // nothing posted runs any more; then the worker and the hotkey thread are waited for.
    if (playback_run_)
        playback_run_->stop();
    poster_.close();
    playback_run_.reset();
    file_job_.reset();
    hotkey_listener_thread_.reset();
}

void Mirvane::build_window() {
    auto* central = new QWidget;
    central->setObjectName(CONTROLS_OBJECT_NAME);
    // The window's client area below the menu bar is 350 x 260 and cannot be resized.
    central->setFixedSize(350, 260);
    root.setCentralWidget(central);
    root.layout()->setSizeConstraint(QLayout::SetFixedSize);

    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* status_row = new QHBoxLayout;
    status_row->setContentsMargins(10, 10, 10, 10);
    status_label = new ElidedLabel(READY_STATUS);
    status_label->setObjectName("status_label");
    status_label->setAlignment(Qt::AlignCenter);
    status_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    status_row->addWidget(status_label);
    column->addLayout(status_row);

    auto* button_frame = new QFrame;
    auto* buttons = new QHBoxLayout(button_frame);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(0);
    record_button = new QPushButton(RECORD_BUTTON_IDLE);
    record_button->setObjectName("record_button");
    play_button = new QPushButton(PLAY_BUTTON);
    play_button->setObjectName("play_button");
    for (QPushButton* button : {record_button, play_button}) {
        buttons->addSpacing(5);
        buttons->addWidget(button, 0, Qt::AlignVCenter);
        buttons->addSpacing(5);
    }
    auto* button_row = new QHBoxLayout;
    button_row->setContentsMargins(0, 10, 0, 10);
    button_row->addWidget(button_frame, 0, Qt::AlignHCenter);
    column->addLayout(button_row);
    connect(record_button, &QPushButton::clicked, this, [this] { toggle_record(); });
    connect(play_button, &QPushButton::clicked, this, [this] { start_playback(); });

    auto* repeat_frame = new QFrame;
    auto* repeat = new QHBoxLayout(repeat_frame);
    repeat->setContentsMargins(0, 0, 0, 0);
    repeat->setSpacing(0);
    auto* repeat_label = new QLabel("Répétitions:");
    repeat->addWidget(repeat_label, 0, Qt::AlignVCenter);
    repeat->addSpacing(5);
    loop_entry = new QLineEdit("1");
    loop_entry->setObjectName("loop_entry");
    repeat_label->setBuddy(loop_entry); // the entry's accessible name
    repeat->addWidget(loop_entry, 0, Qt::AlignVCenter);
    repeat->addStretch(1);
    repeat->addSpacing(10);
    loop_indefinitely_checkbox = new QCheckBox(ENDLESS_CHECKBOX);
    loop_indefinitely_checkbox->setObjectName("loop_indefinitely_checkbox");
    repeat->addWidget(loop_indefinitely_checkbox, 0, Qt::AlignVCenter);
    auto* repeat_row = new QHBoxLayout;
    repeat_row->setContentsMargins(10, 5, 10, 5);
    repeat_row->addWidget(repeat_frame);
    column->addLayout(repeat_row);
    set_width_in_characters(*loop_entry, 5);
    connect(loop_indefinitely_checkbox, &QCheckBox::toggled, this, [this] { toggle_loop_entry_state(); });

    column->addStretch(1);
}

void Mirvane::build_menu() {
    QMenu* file_menu = root.menuBar()->addMenu("Fichier");
    file_menu->setObjectName("file_menu");
    auto add_entry = [&](const char* text, const char* shortcut, auto command) {
        QAction* action = file_menu->addAction(text);
        action->setShortcut(QKeySequence(shortcut));
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, command);
        return action;
    };
    add_entry("Sauvegarder Script...", "Ctrl+S", [this] { save_script(); });
    add_entry("Charger Script...", "Ctrl+O", [this] { load_script(); });
    file_menu->addSeparator();
    add_entry("Quitter", "Ctrl+Q", [] { QApplication::quit(); });
    // Alt+F opens the menu as a mnemonic would, with no underlined letter in its title.
    auto* open_menu = new QShortcut(QKeySequence("Alt+F"), &root);
    connect(open_menu, &QShortcut::activated, this,
            [this, file_menu] { root.menuBar()->setActiveAction(file_menu->menuAction()); });
}

void Mirvane::update_status(const std::string& message) {
    status_label->setText(QString::fromStdString(message));
    // Lay out and redraw now, not at the next idle turn of the event loop.
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    status_label->repaint();
}

void Mirvane::toggle_loop_entry_state() {
    loop_entry->setEnabled(!loop_indefinitely_var());
}

void Mirvane::set_controls(ControlsState state) {
    record_button->setText(state == ControlsState::Recording ? RECORD_BUTTON_RECORDING : RECORD_BUTTON_IDLE);
    record_button->setEnabled(state != ControlsState::Playing);
    play_button->setEnabled(state == ControlsState::Idle);
    loop_indefinitely_checkbox->setEnabled(state == ControlsState::Idle);
    if (state == ControlsState::Idle)
        toggle_loop_entry_state();
    else
        loop_entry->setEnabled(false);
}

std::string Mirvane::loop_var() const {
    return loop_entry->text().toStdString();
}

void Mirvane::set_loop_var(const std::string& text) {
    loop_entry->setText(QString::fromStdString(text));
}

bool Mirvane::loop_indefinitely_var() const {
    return loop_indefinitely_checkbox->isChecked();
}

void Mirvane::set_loop_indefinitely_var(bool checked) {
    // The check box's toggle handler does not run for a change made by the program itself.
    QSignalBlocker block(loop_indefinitely_checkbox);
    loop_indefinitely_checkbox->setChecked(checked);
}

} // namespace mirvane
