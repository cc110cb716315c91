// The list of records of a recording or a loaded script.
//
// Records are kept by form in two stores, with one byte per record saying which store holds it,
// so that a record costs what its form needs: the 32 bytes of its fields for a compact record
// (nothing spare: the stores are deques, which grow without copying or holding spare capacity),
// the block of its members for a generic record, and no store at all for an empty object, the
// cheapest element a file can hold. Records are read back as Action values.
#pragma once

#include "engine/action.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <iterator>
#include <vector>

namespace mirvane {

class ActionList {
public:
    ActionList() = default;
    ActionList(std::initializer_list<Action> records);

    std::size_t size() const { return kinds_.size(); }
    bool empty() const { return kinds_.empty(); }
    void push_back(const Action& record);

    // The record at `index` (< size()), found from the nearest of the positions noted every
    // RANK_STEP records. Walking the list with its iterators is cheaper.
    Action operator[](std::size_t index) const;

    class const_iterator {
    public:
        using iterator_category = std::input_iterator_tag; // records are made as they are read
        using value_type = Action;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = Action;

        const_iterator() = default;
        Action operator*() const { return list_->record(index_, compact_, generic_); }
        const_iterator& operator++();
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const const_iterator& other) const { return index_ == other.index_; }

    private:
        friend class ActionList;
        const_iterator(const ActionList* list, std::size_t index, std::size_t compact, std::size_t generic)
            : list_(list), index_(index), compact_(compact), generic_(generic) {}
        const ActionList* list_ = nullptr;
        std::size_t index_ = 0, compact_ = 0, generic_ = 0; // the record, and its place in its store
    };
    const_iterator begin() const { return {this, 0, 0, 0}; }
    const_iterator end() const { return {this, size(), compact_.size(), generic_.size()}; }

private:
    enum Kind : std::uint8_t { COMPACT, EMPTY_OBJECT, GENERIC };
    static constexpr std::size_t RANK_STEP = 1024;
    struct Rank {
        std::size_t compact = 0, generic = 0; // records of each store before this position
    };

    Action record(std::size_t index, std::size_t compact, std::size_t generic) const;

    std::deque<std::uint8_t> kinds_;
    std::deque<CompactRecord> compact_;
    std::deque<GenericMembers> generic_;
    std::vector<Rank> ranks_; // at records 0, RANK_STEP, 2 * RANK_STEP...
};

} // namespace mirvane
