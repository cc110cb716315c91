#include "engine/action_list.h"

namespace mirvane {

ActionList::ActionList(std::initializer_list<Action> records) {
    for (const Action& record : records)
        push_back(record);
}

void ActionList::push_back(const Action& record) {
    // A failed push leaves the list as it was: the stores and the kinds stay in step.
    if (ranks_.size() == kinds_.size() / RANK_STEP)
        ranks_.push_back(Rank{compact_.size(), generic_.size()});
    Kind kind = COMPACT;
    if (const auto* compact = std::get_if<CompactRecord>(&record.form_)) {
        compact_.push_back(*compact);
    } else if (const GenericMembers& members = std::get<GenericMembers>(record.form_); members.is_empty()) {
        kind = EMPTY_OBJECT;
    } else {
        generic_.push_back(members);
        kind = GENERIC;
    }
    try {
        kinds_.push_back(kind);
    } catch (...) {
        if (kind == COMPACT)
            compact_.pop_back();
        else if (kind == GENERIC)
            generic_.pop_back();
        throw;
    }
}

Action ActionList::operator[](std::size_t index) const {
    Rank rank = ranks_[index / RANK_STEP];
    for (std::size_t i = index - index % RANK_STEP; i < index; ++i) {
        if (kinds_[i] == COMPACT)
            ++rank.compact;
        else if (kinds_[i] == GENERIC)
            ++rank.generic;
    }
    return record(index, rank.compact, rank.generic);
}

Action ActionList::record(std::size_t index, std::size_t compact, std::size_t generic) const {
    Action a;
    switch (kinds_[index]) {
    case COMPACT:
        a.form_ = compact_[compact];
        break;
    case EMPTY_OBJECT:
        a.form_ = GenericMembers();
        break;
    default:
        a.form_ = generic_[generic];
        break;
    }
    return a;
}

ActionList::const_iterator& ActionList::const_iterator::operator++() {
    std::uint8_t kind = list_->kinds_[index_];
    if (kind == COMPACT)
        ++compact_;
    else if (kind == GENERIC)
        ++generic_;
    ++index_;
    return *this;
}

} // namespace mirvane
