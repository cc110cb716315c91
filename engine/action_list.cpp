#include "engine/action_list.h"

namespace mirvane {

ActionList::ActionList(std::initializer_list<Action> records) {
    for (const Action& record : records)
        push_back(record);
}

void ActionList::push_back(const Action& record) {
    if (kinds_.size() % RANK_STEP == 0)
        ranks_.push_back(Rank{compact_.size(), generic_.size()});
    if (const auto* compact = std::get_if<CompactRecord>(&record.form_)) {
        compact_.push_back(*compact);
        kinds_.push_back(COMPACT);
        return;
    }
    const GenericMembers& members = std::get<GenericMembers>(record.form_);
    if (members.is_empty()) {
        kinds_.push_back(EMPTY_OBJECT);
        return;
    }
    generic_.push_back(members);
    kinds_.push_back(GENERIC);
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
