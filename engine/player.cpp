#include "engine/player.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>

namespace mirvane {
namespace {

// A scroll of more wheel steps than this is sent in parts, so that a hand-edited amount in the
// millions still lets a stop request or abandon() in between.
constexpr std::int64_t SCROLL_PART = 100;

std::string two_decimals(double seconds) {
    char buffer[400];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed, 2);
    if (ec != std::errc{})
        return "0.00";
    return std::string(buffer, end);
}

} // namespace

std::string pass_status(std::uint64_t pass, std::optional<std::uint64_t> pass_limit) {
    std::string total = pass_limit ? std::to_string(*pass_limit) : "\u221E";
    return "\u25B6\uFE0F Lecture... (Boucle " + std::to_string(pass) + "/" + total + ", F10 pour arrêter)";
}

std::string closing_status(const PlaybackOutcome& outcome) {
    std::string text = !outcome.lost.empty() ? "\u23F9\uFE0F Lecture interrompue : " + outcome.lost + "."
                       : outcome.stopped
                           ? "\u23F9\uFE0F Lecture arrêtée par l'utilisateur."
                           : "\U0001F3C1 Lecture terminée. (" + std::to_string(outcome.total_actions_played) +
                                 " actions en " + two_decimals(outcome.elapsed) + "s)";
    // On a line of its own: the status line has room for two, and the two sentences together are
    // wider than the window.
    if (outcome.not_played == 1)
        text += "\n\u26A0\uFE0F 1 action n'a pas pu être jouée.";
    else if (outcome.not_played > 1)
        text += "\n\u26A0\uFE0F " + std::to_string(outcome.not_played) + " actions n'ont pas pu être jouées.";
    return text;
}

Player::Player(InputSynthesizer& synthesizer, Clock& clock, StopFlag& stop_playback_flag)
    : synthesizer_(synthesizer), clock_(clock), stop_playback_flag_(stop_playback_flag) {
    synthesizer_.on_lost([this](const std::string& reason) {
        {
            std::lock_guard lock(lost_lock_);
            if (lost_reason_.empty())
                lost_reason_ = reason;
        }
        stop_playback_flag_.set();
    });
}

Player::~Player() {
    synthesizer_.on_lost({});
}

PlaybackOutcome Player::play(const ActionList& actions, std::optional<std::uint64_t> pass_limit,
                             const std::function<void(const std::string&)>& show_status) {
    PlaybackOutcome outcome;
    try {
        const double initial_playback_start_time = clock_.now();
        std::uint64_t current_loop_count = 0;
        std::uint64_t total_actions_played = 0;
        std::uint64_t not_played = 0;
        while (!pass_limit || current_loop_count < *pass_limit) {
            if (stop_playback_flag_)
                break;
            ++current_loop_count;
            show_status(pass_status(current_loop_count, pass_limit));
            // Each wait runs from the moment the previous record was performed (for the first
            // record of a pass, from the moment the pass's status was shown).
            double previous_done = clock_.now();
            for (const Action& record : actions) {
                if (stop_playback_flag_)
                    break;
                const PlaybackStep step = record_step(record);
                if (step.delay > 0.0 && !clock_.wait_until(previous_done + step.delay, stop_playback_flag_))
                    break;
                if (stop_playback_flag_)
                    break;
                // What the synthesizer fails on or refuses still counts, the run goes on, and the
                // closing text says how many could not be played.
                if (!try_perform(step))
                    ++not_played;
                ++total_actions_played;
                previous_done = clock_.now();
            }
            if (stop_playback_flag_)
                break;
        }
        // The outcome is decided here, on the worker: a stop request that comes after this point
        // leaves the finished text.
        outcome.stopped = stop_playback_flag_.is_set();
        {
            std::lock_guard lock(lost_lock_);
            outcome.lost = lost_reason_;
        }
        outcome.total_actions_played = total_actions_played;
        outcome.not_played = not_played;
        // The time ends once the synthesizer has delivered the run's last event: the time the
        // user saw, even where the server performs events some time after they were sent.
        end_of_run();
        if (!outcome.stopped)
            outcome.elapsed = clock_.now() - initial_playback_start_time;
    } catch (...) {
        end_of_run();
        throw;
    }
    return outcome;
}

void Player::abandon() {
    std::lock_guard lock(synthesis_lock_);
    if (abandoned_)
        return;
    release_held_and_finish(true);
    abandoned_ = true;
}

void Player::end_of_run() {
    std::lock_guard lock(synthesis_lock_);
    if (!abandoned_)
        release_held_and_finish(false);
}

void Player::release_held_and_finish(bool at_once) {
    // Last pressed first, so that a modifier is let go after the keys it was held for.
    for (auto it = held_.rbegin(); it != held_.rend(); ++it) {
        try {
            if (it->is_key)
                synthesizer_.key(it->key, false);
            else
                synthesizer_.button(it->button, false);
        } catch (...) {
        }
    }
    held_.clear();
    refused_.clear();
    try {
        if (at_once)
            synthesizer_.finish_now();
        else
            synthesizer_.finish();
    } catch (...) {
    }
}

bool Player::try_perform(const PlaybackStep& step) {
    try {
        perform(step);
        return true;
    } catch (...) {
        return false;
    }
}

void Player::perform(const PlaybackStep& step) {
    switch (step.kind) {
    case PlaybackStep::Kind::Nothing:
        return;
    case PlaybackStep::Kind::Scroll:
        scroll_by(step.x, step.y);
        return;
    case PlaybackStep::Kind::Move: {
        std::lock_guard lock(synthesis_lock_);
        if (!abandoned_)
            synthesizer_.move_to(step.x, step.y);
        return;
    }
    case PlaybackStep::Kind::Button:
    case PlaybackStep::Kind::Key:
        break;
    }
    std::lock_guard lock(synthesis_lock_);
    if (abandoned_)
        return;
    bool is_key = step.kind == PlaybackStep::Kind::Key;
    if (is_key && refused_key(step))
        return;
    auto held = std::find_if(held_.begin(), held_.end(), [&](const Held& h) {
        if (is_key)
            return h.is_key && (h.key == step.key || synthesizer_.same_key(h.key, step.key));
        return !h.is_key && h.button == step.button;
    });
    if (!step.down) {
        if (held != held_.end())
            held_.erase(held);
        if (is_key)
            synthesizer_.key(step.key, false);
        else
            synthesizer_.button(step.button, false);
        return;
    }
    if (held != held_.end()) {
        // A key held down is recorded as repeated presses; the server's own autorepeat repeats
        // it on replay, so sending them again would double it. A button has no autorepeat.
        if (is_key)
            return;
    }
    // Held only once pressed: a press that the synthesizer fails on leaves nothing to release.
    const bool newly_held = held == held_.end();
    if (newly_held)
        held_.reserve(held_.size() + 1);
    if (is_key) {
        try {
            synthesizer_.key(step.key, true);
        } catch (const RefusedKeyError&) {
            refused_.push_back(step.key);
            throw;
        }
    } else {
        synthesizer_.button(step.button, true);
    }
    if (newly_held)
        held_.push_back(Held{is_key, step.key, step.button});
}

bool Player::refused_key(const PlaybackStep& step) {
    auto refused = std::find_if(refused_.begin(), refused_.end(),
                                [&](const Key& k) { return k == step.key || synthesizer_.same_key(k, step.key); });
    if (refused == refused_.end())
        return false;
    // The release of a refused press is not sent either: the key never went down. A repeated
    // press while it is still "held" is refused with it.
    if (!step.down) {
        refused_.erase(refused);
        return true;
    }
    throw RefusedKeyError("touche refusée : elle agirait sur la session");
}

void Player::scroll_by(std::int32_t dx, std::int32_t dy) {
    // Vertical steps first, then horizontal, as the synthesizer does for one call.
    std::int64_t left_dy = dy, left_dx = dx;
    do {
        std::int64_t part_dy = std::clamp(left_dy, -SCROLL_PART, SCROLL_PART);
        std::int64_t part_dx = std::clamp(left_dx, -(SCROLL_PART - std::abs(part_dy)), SCROLL_PART - std::abs(part_dy));
        {
            std::lock_guard lock(synthesis_lock_);
            if (abandoned_)
                return;
            synthesizer_.scroll(static_cast<std::int32_t>(part_dx), static_cast<std::int32_t>(part_dy));
        }
        left_dy -= part_dy;
        left_dx -= part_dx;
    } while ((left_dy != 0 || left_dx != 0) && !stop_playback_flag_);
}

} // namespace mirvane
