#include "app/main_window_view.h"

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

MainWindowView::MainWindowView(QMainWindow& root, Commands commands) : root_(root) {
    root_.setWindowTitle("Mirvane");
    // The window has one size: no maximize button, where the window manager honours these hints.
    root_.setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    apply_look(root_);
    build_controls(commands);
    build_menu(commands);
}

MainWindowView::~MainWindowView() {
    delete open_menu_;
    delete file_menu_;
    delete controls_;
}

void MainWindowView::build_controls(const Commands& commands) {
    controls_ = new QWidget;
    controls_->setObjectName(CONTROLS_OBJECT_NAME);
    // The window's client area below the menu bar is 350 x 260 and cannot be resized.
    controls_->setFixedSize(350, 260);
    root_.setCentralWidget(controls_);
    root_.layout()->setSizeConstraint(QLayout::SetFixedSize);

    auto* column = new QVBoxLayout(controls_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* status_row = new QHBoxLayout;
    status_row->setContentsMargins(10, 10, 10, 10);
    status_label_ = new ElidedLabel(READY_STATUS);
    status_label_->setObjectName("status_label");
    status_label_->setAlignment(Qt::AlignCenter);
    status_label_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    status_row->addWidget(status_label_);
    column->addLayout(status_row);

    auto* button_frame = new QFrame;
    auto* buttons = new QHBoxLayout(button_frame);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(0);
    record_button_ = new QPushButton(RECORD_BUTTON_IDLE);
    record_button_->setObjectName("record_button");
    play_button_ = new QPushButton(PLAY_BUTTON);
    play_button_->setObjectName("play_button");
    for (QPushButton* button : {record_button_, play_button_}) {
        buttons->addSpacing(5);
        buttons->addWidget(button, 0, Qt::AlignVCenter);
        buttons->addSpacing(5);
    }
    auto* button_row = new QHBoxLayout;
    button_row->setContentsMargins(0, 10, 0, 10);
    button_row->addWidget(button_frame, 0, Qt::AlignHCenter);
    column->addLayout(button_row);
    QObject::connect(record_button_, &QPushButton::clicked, record_button_, commands.record);
    QObject::connect(play_button_, &QPushButton::clicked, play_button_, commands.play);

    auto* repeat_frame = new QFrame;
    auto* repeat = new QHBoxLayout(repeat_frame);
    repeat->setContentsMargins(0, 0, 0, 0);
    repeat->setSpacing(0);
    auto* repeat_label = new QLabel("Répétitions:");
    repeat->addWidget(repeat_label, 0, Qt::AlignVCenter);
    repeat->addSpacing(5);
    loop_entry_ = new QLineEdit("1");
    loop_entry_->setObjectName("loop_entry");
    repeat_label->setBuddy(loop_entry_); // the entry's accessible name
    repeat->addWidget(loop_entry_, 0, Qt::AlignVCenter);
    repeat->addStretch(1);
    repeat->addSpacing(10);
    loop_indefinitely_checkbox_ = new QCheckBox(ENDLESS_CHECKBOX);
    loop_indefinitely_checkbox_->setObjectName("loop_indefinitely_checkbox");
    repeat->addWidget(loop_indefinitely_checkbox_, 0, Qt::AlignVCenter);
    auto* repeat_row = new QHBoxLayout;
    repeat_row->setContentsMargins(10, 5, 10, 5);
    repeat_row->addWidget(repeat_frame);
    column->addLayout(repeat_row);
    set_width_in_characters(*loop_entry_, 5);
    QObject::connect(loop_indefinitely_checkbox_, &QCheckBox::toggled, loop_indefinitely_checkbox_,
                     [this] { update_loop_entry(); });

    column->addStretch(1);
}

void MainWindowView::build_menu(const Commands& commands) {
    file_menu_ = root_.menuBar()->addMenu("Fichier");
    file_menu_->setObjectName("file_menu");
    auto add_entry = [&](const char* text, const char* shortcut, const std::function<void()>& command) {
        QAction* action = file_menu_->addAction(text);
        action->setShortcut(QKeySequence(shortcut));
        action->setShortcutContext(Qt::WindowShortcut);
        QObject::connect(action, &QAction::triggered, action, command);
    };
    add_entry("Sauvegarder Script...", "Ctrl+S", commands.save);
    add_entry("Charger Script...", "Ctrl+O", commands.load);
    file_menu_->addSeparator();
    add_entry("Quitter", "Ctrl+Q", commands.quit);
    // Alt+F opens the menu as a mnemonic would, with no underlined letter in its title.
    open_menu_ = new QShortcut(QKeySequence("Alt+F"), &root_);
    QObject::connect(open_menu_, &QShortcut::activated, open_menu_,
                     [this] { root_.menuBar()->setActiveAction(file_menu_->menuAction()); });
}

void MainWindowView::show_status(const std::string& text) {
    status_label_->setText(QString::fromStdString(text));
    // Lay out and redraw now, not at the next idle turn of the event loop.
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    status_label_->repaint();
}

std::string MainWindowView::status() const {
    return status_label_->text().toStdString();
}

void MainWindowView::show_controls(Activity activity) {
    const bool idle = activity == Activity::Idle;
    switch (activity) {
    case Activity::Starting:
        record_button_->setText(RECORD_BUTTON_STARTING); // F8 or a click calls the start off
        break;
    case Activity::Recording:
    case Activity::Stopping:
        record_button_->setText(RECORD_BUTTON_RECORDING);
        break;
    default:
        record_button_->setText(RECORD_BUTTON_IDLE);
    }
    record_button_->setEnabled(idle || activity == Activity::Starting || activity == Activity::Recording);
    play_button_->setEnabled(idle);
    loop_indefinitely_checkbox_->setEnabled(idle);
    if (idle)
        update_loop_entry();
    else
        loop_entry_->setEnabled(false);
}

void MainWindowView::update_loop_entry() {
    loop_entry_->setEnabled(!endless());
}

std::string MainWindowView::loop_text() const {
    return loop_entry_->text().toStdString();
}

void MainWindowView::set_loop_text(const std::string& text) {
    loop_entry_->setText(QString::fromStdString(text));
}

bool MainWindowView::endless() const {
    return loop_indefinitely_checkbox_->isChecked();
}

void MainWindowView::set_endless(bool checked) {
    // The check box's toggle handler does not run for a change made by the program itself.
    QSignalBlocker block(loop_indefinitely_checkbox_);
    loop_indefinitely_checkbox_->setChecked(checked);
}

QScreen* MainWindowView::screen() const {
    return root_.screen();
}

} // namespace mirvane
