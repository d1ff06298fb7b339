#pragma once
// The balance of the shipped content. Boards, records and settlements carry
// it: a server rates only runs of its own balance and replays only battles
// fought under it, so it rises whenever a change to the content changes how a
// battle or a shop plays out.

namespace kelvari {

inline constexpr int BALANCE_VERSION = 28;

}  // namespace kelvari
