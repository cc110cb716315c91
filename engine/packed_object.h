// An object's members packed into bytes, and unpacked again: how a generic record holds its
// members. A packed object takes about the bytes of its JSON text (texts as they stand, numbers
// in at most 9 bytes, one byte of kind per value, lengths in one byte up to 127), where the
// unpacked form takes a string and a variant of 40 bytes per member and per value.
#pragma once

#include "engine/value.h"

#include <span>
#include <string>

namespace mirvane {

// Appends the packed form of `members` to `out`. A member whose value is an array or an object
// carries the length of its packed value, so that a reader looking for other members passes over
// it at once, however large it is.
void pack_object(std::span<const Member> members, std::string& out);

// The members of a packed object that pack_object() made.
Object unpack_object(std::string_view packed);

// The members of a packed object whose names are in `names`, in their order, with their values
// when these are scalars; an array or an object comes back empty, unread. The other members are
// passed over without being read: the cost does not grow with what they hold.
Object unpack_scalar_members(std::string_view packed, std::span<const std::string_view> names);

} // namespace mirvane
